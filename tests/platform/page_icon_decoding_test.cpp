#include "platform/gtk/page_icon_decoding.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "site/page_icon_policy.hpp"

namespace pelt::platform::gtk {
namespace {

using Bytes = std::vector<std::uint8_t>;
using site::kIconSizes;
using site::kLargestIconFile;
using site::kLargestPageIcon;

// The bounds the program sets for the site's icon.
Result<std::vector<Image>> decode_page_icon(std::span<const std::uint8_t> bytes) {
  return gtk::decode_page_icon(bytes, site::page_icon_limits());
}

Bytes bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// A 40 × 20 picture of one colour, in the image library's `type`.
Bytes saved(const char* type, guint32 rgba = 0x2196f3ff) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 40, 20);
  gdk_pixbuf_fill(pixbuf, rgba);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr)) << type;
  Bytes bytes(buffer, buffer + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

void put_u32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_chunk(Bytes& out, const char* type, const Bytes& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put_u32(out, static_cast<std::uint32_t>(crc32(0, body.data(), body.size())));
}

// A PNG of `side` × `side` pixels, one bit each from a one-colour palette:
// a few kilobytes that decode to `side`² pixels.
Bytes huge_png(std::uint32_t side) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  put_u32(header, side);
  put_u32(header, side);
  header.insert(header.end(), {1, 3, 0, 0, 0});  // 1 bit, palette
  put_chunk(png, "IHDR", header);
  put_chunk(png, "PLTE", {0x21, 0x96, 0xf3});
  const std::size_t row = 1 + (side + 7) / 8;
  const Bytes rows(row * side, 0);
  uLongf packed_size = compressBound(rows.size());
  Bytes packed(packed_size);
  EXPECT_EQ(compress2(packed.data(), &packed_size, rows.data(), rows.size(), 9), Z_OK);
  packed.resize(packed_size);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return png;
}

// The process's memory now (VmRSS) or at its peak (VmHWM), in MB.
long megabytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field))
      return std::stol(line.substr(field.size())) / 1024;
  }
  return -1;
}

// AddressSanitizer keeps freed memory from reuse for a while (its
// quarantine): there the peak says nothing of what the decoder holds.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kPeakIsTheDecoders = false;
#else
constexpr bool kPeakIsTheDecoders = true;
#endif

// What `work` adds to the process's peak memory, in MB. The peak is reset
// first, so the test's own fixtures (and a sanitizer's shadow of them) do
// not count.
template <class Work>
long added_peak_megabytes(Work work) {
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = megabytes("VmRSS:");
  work();
  return megabytes("VmHWM:") - before;
}

std::uint32_t centre_rgba(const Image& image) {
  const std::size_t at =
      (static_cast<std::size_t>(image.height / 2) * image.width + image.width / 2) * 4;
  return static_cast<std::uint32_t>(image.rgba[at]) << 24 | image.rgba[at + 1] << 16 |
         image.rgba[at + 2] << 8 | image.rgba[at + 3];
}

TEST(PageIconDecoding, ReadsTheFormatsIconsComeIn) {
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="100000" height="50000">)"
      R"(<rect width="100000" height="50000" fill="#2196f3"/></svg>)";
  // GIF: one blue pixel.
  const Bytes gif = {'G', 'I',  'F',  '8',  '9', 'a', 1, 0,    1, 0, 0x80, 0,
                     0,   0x21, 0x96, 0xf3, 0,   0,   0, 0x2c, 0, 0, 0,    0,
                     1,   0,    1,    0,    0,   2,   2, 0x44, 1, 0, 0x3b};
  const std::vector<std::pair<const char*, Bytes>> pictures = {
      {"png", saved("png")},   {"ico", saved("ico")}, {"bmp", saved("bmp")},
      {"jpeg", saved("jpeg")}, {"gif", gif},          {"svg, 100000 wide", bytes_of(svg)},
  };
  for (const auto& [what, bytes] : pictures) {
    auto icon = decode_page_icon(bytes);
    ASSERT_TRUE(icon) << what << ": " << icon.error();
    ASSERT_EQ(icon->size(), std::size(kIconSizes)) << what;
    const Image& largest = icon->back();
    EXPECT_EQ(largest.width, 64) << what;
    // JPEG's rounding, and the one-pixel GIF's blur as it is blown up,
    // move the colour a little.
    const std::uint32_t centre = centre_rgba(largest);
    EXPECT_NEAR(centre >> 24, 0x21, 5) << what;
    EXPECT_NEAR((centre >> 16) & 0xff, 0x96, 5) << what;
    EXPECT_NEAR((centre >> 8) & 0xff, 0xf3, 5) << what;
    EXPECT_NEAR(centre & 0xff, 0xff, 5) << what;
  }
}

TEST(PageIconDecoding, RefusesHugeBrokenAndForeignFilesWithoutHoldingThem) {
  Bytes tall_gif = {'G', 'I', 'F', '8', '9', 'a', 0x10, 0x27, 0x10, 0x27, 0, 0, 0};
  Bytes broken_png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  broken_png.resize(4096, 0x5a);
  Bytes oversized = saved("png");
  oversized.resize(kLargestIconFile + 1, 0);
  const std::vector<std::pair<const char*, Bytes>> refused = {
      {"a 10000-pixel PNG", huge_png(10000)},
      {"a PNG one pixel too wide", huge_png(kLargestPageIcon + 1)},
      {"a 10000-pixel GIF", tall_gif},
      {"a broken PNG", broken_png},
      {"nothing", {}},
      {"text", bytes_of("<html><title>404</title></html>")},
      {"TIFF, which icons never are", saved("tiff")},
      {"a file over the cap", oversized},
  };
  for (const auto& [what, bytes] : refused) {
    // The 10000-pixel PNG would take 300 MB decoded; none of it may be.
    const long added = added_peak_megabytes([&, &what = what, &bytes = bytes] {
      auto icon = decode_page_icon(bytes);
      EXPECT_FALSE(icon) << what;
      if (!icon) {
        EXPECT_FALSE(icon.error().empty()) << what;
      }
    });
    if (kPeakIsTheDecoders)
      EXPECT_LT(added, 50) << what;
  }
  EXPECT_TRUE(decode_page_icon(huge_png(kLargestPageIcon))) << "the largest allowed";
}

// Each level draws the one before ten times: 10^9 circles at the bottom.
TEST(PageIconDecoding, AnSvgBombIsAnError) {
  std::string bomb =
      R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink")"
      R"( width="64" height="64"><defs><circle id="l0" r="1" fill="#2196f3"/>)";
  for (int level = 1; level <= 9; ++level) {
    bomb += "<g id=\"l" + std::to_string(level) + "\">";
    for (int i = 0; i < 10; ++i)
      bomb += "<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>";
    bomb += "</g>";
  }
  bomb += R"(</defs><use xlink:href="#l9"/></svg>)";
  const long added = added_peak_megabytes([&] { EXPECT_FALSE(decode_page_icon(bytes_of(bomb))); });
  if (kPeakIsTheDecoders)
    EXPECT_LT(added, 50);
}

}  // namespace
}  // namespace pelt::platform::gtk
