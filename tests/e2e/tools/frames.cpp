// Records what the screen shows, frame by frame, for tests that must see
// every state a window passes through (not only where it ends):
//
//   pelt-frames FOLDER INTERVAL_MS
//   ready
//
// Grabs the whole root window every INTERVAL_MS and writes each grab that
// differs from the one before to FOLDER/frame-<CLOCK_MONOTONIC µs>.ppm
// (binary PPM). "ready" follows the first grab. Ends when its standard
// input closes, after finishing the file it is writing.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Monotonic time in microseconds, so clock changes can't reorder the frame names: 12 s and
// 345,678,901 ns give 12345678.
long long now_us() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Polls without waiting, so the grabbing rhythm is not held up. Input that does arrive is read and
// ignored; only end of input or a read error counts as closed.
bool input_closed() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, 0) <= 0)
    return false;
  char buffer[64];
  return read(STDIN_FILENO, buffer, sizeof buffer) <= 0;
}

// False when the file can't be opened or the final close fails.
bool write_ppm(const std::string& path, XImage* image) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    return false;
  std::fprintf(file, "P6\n%d %d\n255\n", image->width, image->height);
  std::vector<unsigned char> row(static_cast<std::size_t>(image->width) * 3);
  // The common 32-bit layout is copied straight from memory, which avoids an XGetPixel call for
  // every pixel.
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                      image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                      image->blue_mask == 0xff;
  for (int y = 0; y < image->height; ++y) {
    // Rows are found through bytes_per_line, as they may be padded beyond the width.
    const auto* line = reinterpret_cast<const unsigned char*>(image->data) +
                       std::size_t(y) * image->bytes_per_line;
    for (int x = 0; x < image->width; ++x) {
      if (direct) {
        // Memory holds blue, green, red, and PPM wants the reverse: pixel 0x112233 lies as 33 22
        // 11 and is written as 11 22 33.
        row[x * 3] = line[x * 4 + 2];
        row[x * 3 + 1] = line[x * 4 + 1];
        row[x * 3 + 2] = line[x * 4];
        continue;
      }
      const unsigned long pixel = XGetPixel(image, x, y);
      row[x * 3] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
      row[x * 3 + 1] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
      row[x * 3 + 2] = static_cast<unsigned char>(pixel & image->blue_mask);
    }
    std::fwrite(row.data(), 1, row.size(), file);
  }
  return std::fclose(file) == 0;
}

// Hashes the raw image four bytes at a time and leaves out the fourth, so a change there alone
// writes no new frame.
std::uint64_t digest(const XImage* image) {
  std::uint64_t hash = 1469598103934665603ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(image->data);
  const std::size_t size = static_cast<std::size_t>(image->bytes_per_line) * image->height;
  for (std::size_t i = 0; i < size; i += 4)
    hash = (hash ^ bytes[i] ^ (bytes[i + 1] << 8) ^ (bytes[i + 2] << 16)) * 1099511628211ull;
  return hash;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER INTERVAL_MS\n", argv[0]);
    return 1;
  }
  const std::string folder = argv[1];
  const long interval_us = std::stol(argv[2]) * 1000;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes{};
  // The size is read once and used for every grab.
  XGetWindowAttributes(display, root, &attributes);
  std::uint64_t last = 0;
  bool announced = false;
  while (!input_closed()) {
    // Taken before the grab, so the file name tells when it began and the time spent includes
    // writing.
    const long long at = now_us();
    XImage* image =
        XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    // A failed grab is skipped and the loop goes on.
    if (image != nullptr) {
      const std::uint64_t hash = digest(image);
      if (hash != last) {
        last = hash;
        write_ppm(folder + "/frame-" + std::to_string(at) + ".ppm", image);
      }
      XDestroyImage(image);
    }
    if (!announced) {
      announced = true;
      std::puts("ready");
      // Output to a pipe is buffered, so without the flush a waiting test would not see the line.
      std::fflush(stdout);
    }
    // The work counts towards the interval: at 20 ms with 8 ms spent, it sleeps 12 ms. A slower
    // pass goes on without sleeping.
    const long long spent = now_us() - at;
    if (spent < interval_us)
      usleep(static_cast<useconds_t>(interval_us - spent));
  }
  XCloseDisplay(display);
  return 0;
}
