"""What the measuring scripts in tools/ share: an X server and a sound server of their own,
the trace a program writes (MENDRIX_TRACE), CPU and wake-ups read off /proc, the PC timer's
periods, the show's tones as mendrix-sim plays them, the DevTools client for the web page,
and the ratios the reports print."""
