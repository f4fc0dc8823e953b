// Reports, one line each, when the X server sees a key go down anywhere and
// when one window is unmapped or mapped, stamped with CLOCK_MONOTONIC in
// microseconds:
//
//   pelt-window-watch <window id>
//   ready
//   press 1234567890 42
//   unmap 1234581234
//   map 1234999999
//
// Key presses come from the input extension's raw events, which every client
// may select whoever holds a grab, so the moment a shortcut's key goes down
// and the moment its window goes away are measured on one clock.

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long now_us() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <window id>\n", argv[0]);
    return 1;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  int opcode = 0, event = 0, error = 0;
  int major = 2, minor = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success) {
    std::fprintf(stderr, "no XInput 2 on this display\n");
    return 1;
  }
  unsigned char mask_bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(mask_bits, XI_RawKeyPress);
  XIEventMask mask{XIAllMasterDevices, sizeof mask_bits, mask_bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XSelectInput(display, window, StructureNotifyMask);
  XSync(display, False);
  std::puts("ready");
  std::fflush(stdout);

  for (;;) {
    XEvent next;
    XNextEvent(display, &next);
    const long long at = now_us();
    if (next.type == GenericEvent && next.xcookie.extension == opcode &&
        XGetEventData(display, &next.xcookie)) {
      if (next.xcookie.evtype == XI_RawKeyPress) {
        const auto* raw = static_cast<const XIRawEvent*>(next.xcookie.data);
        std::printf("press %lld %d\n", at, raw->detail);
      }
      XFreeEventData(display, &next.xcookie);
    } else if (next.type == UnmapNotify && next.xunmap.window == window) {
      std::printf("unmap %lld\n", at);
    } else if (next.type == MapNotify && next.xmap.window == window) {
      std::printf("map %lld\n", at);
    } else if (next.type == DestroyNotify && next.xdestroywindow.window == window) {
      return 0;
    }
    std::fflush(stdout);
  }
}
