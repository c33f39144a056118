"""How the reports set a figure against its floor."""


def ratio(value, floor):
    """value / floor as "1.23x"; "" when either is unknown."""
    if floor is None or value is None:
        return ""
    if floor == 0:
        return "(floor 0)" if value else "1.0x"
    return f"{value / floor:.2f}x"
