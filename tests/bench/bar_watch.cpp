// Reports when a program's window is mapped and when its title bar is first
// on screen whole (the title and every window button drawn), stamped with
// CLOCK_MONOTONIC in microseconds:
//
//   pelt-bar-watch CLASS
//   ready
//   mapped 1234567890 0x1a00003
//   bar 1234577890 0x1a00003
//
// Every window created on the root from "ready" on whose WM_CLASS instance is CLASS is watched from
// its mapping on: its top rows are read back from the server every 2 ms until the bar is complete
// (or for 10 s at most). The bar counts as complete when each of the three window buttons' cells at
// the right and the title's place at the left hold pixels of clearly another colour than the bar's.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "root_watch.hpp"

namespace {

using pelt::bench::now_us;

constexpr int kButton = 44;
constexpr long long kGiveUpUs = 10'000'000;

bool has_class(Display* display, Window window, const std::string& wanted) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) == 0)
    return false;
  const bool match = hint.res_name != nullptr && wanted == hint.res_name;
  if (hint.res_name != nullptr)
    XFree(hint.res_name);
  if (hint.res_class != nullptr)
    XFree(hint.res_class);
  return match;
}

int distance(unsigned long a, unsigned long b) {
  int total = 0;
  for (int shift : {0, 8, 16})
    total += std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff));
  return total;
}

// Pixels in [x0, x1) × [4, 38) far from the bar's colour.
int ink(XImage* image, unsigned long bar, int x0, int x1) {
  int count = 0;
  for (int y = 4; y < 38; ++y) {
    for (int x = std::max(0, x0); x < std::min(image->width, x1); ++x) {
      if (distance(XGetPixel(image, x, y), bar) > 150)
        ++count;
    }
  }
  return count;
}

bool bar_complete(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable)
    return false;
  const int width = attributes.width;
  if (width < 6 * kButton)
    return false;
  XImage* image = XGetImage(display, window, 0, 0, width, 40, AllPlanes, ZPixmap);
  if (image == nullptr)
    return false;
  // Above the glyphs and the text, left of the buttons: the bar's own colour.
  const unsigned long bar = XGetPixel(image, width - 5 * kButton, 7);
  bool complete = ink(image, bar, 36, 300) >= 15;
  for (int cell = 0; cell < 3 && complete; ++cell) {
    complete = ink(image, bar, width - kButton * (cell + 1) - 6, width - kButton * cell - 6) >= 8;
  }
  XDestroyImage(image);
  return complete;
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = pelt::bench::open_root_watch(argc, argv, "CLASS");
  if (display == nullptr)
    return 1;
  const std::string wanted = argv[1];

  std::map<Window, long long> watching;  // window → when it was mapped
  for (;;) {
    while (watching.empty() || XPending(display) > 0) {
      XEvent next;
      XNextEvent(display, &next);
      const long long at = now_us();
      if (next.type == CreateNotify) {
        // The window manager adopts it into a frame of its own: its mapping
        // is seen only on the window itself.
        XSelectInput(display, next.xcreatewindow.window, StructureNotifyMask);
      } else if (next.type == MapNotify && has_class(display, next.xmap.window, wanted) &&
                 !watching.contains(next.xmap.window)) {
        watching[next.xmap.window] = at;
        std::printf("mapped %lld 0x%lx\n", at, next.xmap.window);
        std::fflush(stdout);
      } else if (next.type == DestroyNotify) {
        watching.erase(next.xdestroywindow.window);
      }
    }
    for (auto it = watching.begin(); it != watching.end();) {
      const long long at = now_us();
      if (bar_complete(display, it->first)) {
        std::printf("bar %lld 0x%lx\n", at, it->first);
        std::fflush(stdout);
        it = watching.erase(it);
      } else if (at - it->second > kGiveUpUs) {
        it = watching.erase(it);
      } else {
        ++it;
      }
    }
    usleep(2000);
  }
}
