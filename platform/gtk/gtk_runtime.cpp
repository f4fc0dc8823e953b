// The GTK backend; filled in with the application core.
