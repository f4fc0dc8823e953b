// Holds a key combination on the X display the way another program would,
// so that a test can watch Pelt find it taken.
//
//   pelt-hold-chord ctrl+alt+g
//
// Grabs the combination on the root window (without Caps Lock or Num Lock),
// prints "holding" once the X server has granted it, and keeps it until its
// standard input closes or it is terminated. Exits with 2 when the grab is
// refused.

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

bool refused = false;

int on_error(Display*, XErrorEvent* error) {
  if (error->error_code == BadAccess)
    refused = true;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ctrl+alt+g\n", argv[0]);
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  unsigned modifiers = 0;
  std::string chord = argv[1];
  std::string key;
  for (std::size_t start = 0;;) {
    const std::size_t plus = chord.find('+', start);
    const std::string token = chord.substr(start, plus == std::string::npos ? plus : plus - start);
    if (plus == std::string::npos) {
      key = token;
      break;
    }
    if (token == "ctrl")
      modifiers |= ControlMask;
    else if (token == "alt")
      modifiers |= Mod1Mask;
    else if (token == "shift")
      modifiers |= ShiftMask;
    else if (token == "super")
      modifiers |= Mod4Mask;
    start = plus + 1;
  }
  const KeySym symbol = XStringToKeysym(key.c_str());
  const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
  if (code == 0) {
    std::fprintf(stderr, "no key `%s` on this keyboard\n", key.c_str());
    return 1;
  }
  XSetErrorHandler(on_error);
  XGrabKey(display, code, modifiers, DefaultRootWindow(display), True, GrabModeAsync,
           GrabModeAsync);
  XSync(display, False);
  if (refused) {
    std::puts("refused");
    return 2;
  }
  std::puts("holding");
  std::fflush(stdout);
  char buffer[64];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  XCloseDisplay(display);
  return 0;
}
