// Keeps the window library non-empty until the windows land.
