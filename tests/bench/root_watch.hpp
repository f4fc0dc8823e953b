// What the benchmark's window watches share: one monotonic clock in
// microseconds, and a connection that sees every window created on the
// root from the moment it says "ready".
#pragma once

#include <X11/Xlib.h>

#include <cstdio>
#include <ctime>

namespace pelt::bench {

inline long long now_us() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Takes the one argument the watch needs (`what`, for the usage line),
// opens the display, ignores the errors of windows that went away while
// being read, selects the root's child events and prints "ready". Null after
// saying why on standard error.
inline Display* open_root_watch(int argc, char** argv, const char* what) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s %s\n", argv[0], what);
    return nullptr;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the display\n");
    return nullptr;
  }
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  std::puts("ready");
  std::fflush(stdout);
  return display;
}

}  // namespace pelt::bench
