"""The PC's interval timer as the console counts it (console/pc_timer.h): the clock tick
of the time of day, its half, and the tone step that tone lengths are counted in; and the
pitch a tone sounds at (console/tone_queue.h)."""

TIMER_HZ = 1193182
STEP_SECONDS = 2048 / TIMER_HZ
HALF_TICK_SECONDS = 32768 / TIMER_HZ
TICK_SECONDS = 65536 / TIMER_HZ
STEPS_PER_HALF_TICK = 16
# What a tone's frequency divides into the speaker's divisor (kToneDivisorHz).
TONE_DIVISOR_HZ = 1193180


def sounded_pitch(frequency):
    """The timer's clock over the integer divisor the speaker is given for `frequency`."""
    return TIMER_HZ / (TONE_DIVISOR_HZ // frequency)
