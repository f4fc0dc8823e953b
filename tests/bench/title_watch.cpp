// Reports the moment a top-level window first carries a given title, stamped
// with CLOCK_MONOTONIC in microseconds, so that the benchmark can time a
// program from its start to the site's title without polling the server:
//
//   pelt-title-watch TITLE
//   ready
//   title 1234567890 0x1a00003
//
// Every window created on the root from "ready" on is watched; each one that
// reaches TITLE is reported once (until it is destroyed). The watch runs until it is ended.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "root_watch.hpp"

namespace {

using pelt::bench::now_us;

std::string name_of(Display* display, Window window, Atom net_wm_name, Atom utf8) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, window, net_wm_name, 0, 4096, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    name.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr)
    XFree(data);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = pelt::bench::open_root_watch(argc, argv, "TITLE");
  if (display == nullptr)
    return 1;
  const std::string wanted = argv[1];
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);

  std::set<Window> reported;
  auto check = [&](Window window, long long at) {
    if (reported.contains(window) || name_of(display, window, net_wm_name, utf8) != wanted)
      return;
    reported.insert(window);
    std::printf("title %lld 0x%lx\n", at, window);
    std::fflush(stdout);
  };
  for (;;) {
    XEvent next;
    XNextEvent(display, &next);
    const long long at = now_us();
    if (next.type == CreateNotify) {
      // Watch first, then read: a title set in between is not missed.
      XSelectInput(display, next.xcreatewindow.window, PropertyChangeMask | StructureNotifyMask);
      XSync(display, False);
      check(next.xcreatewindow.window, now_us());
    } else if (next.type == PropertyNotify && next.xproperty.atom == net_wm_name) {
      check(next.xproperty.window, at);
    } else if (next.type == DestroyNotify) {
      // The server hands the id out again to the next program.
      reported.erase(next.xdestroywindow.window);
    }
  }
}
