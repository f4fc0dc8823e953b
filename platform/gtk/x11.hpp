#pragma once

// GDK's X11 API. Xlib defines macros with common names (Status among them)
// that collide with the program's own types, so they go straight away.
#include <gdk/gdkx.h>

#undef Status
