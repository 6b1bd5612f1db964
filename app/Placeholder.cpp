// Keeps the shell library non-empty until the application shell lands.
