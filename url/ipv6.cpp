/*
 * Converts between IPv6 text and eight 16-bit pieces. parse_ipv6 walks the text once, fills pieces
 * from the left and afterwards moves those behind a "::" to the right end. serialize_ipv6 first
 * picks the zero run to shorten and then writes the pieces.
 */
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "url/ascii.hpp"
#include "url/ip_address.hpp"

namespace pelt::url {

std::optional<Ipv6Address> parse_ipv6(std::string_view text) {
  Ipv6Address address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t at = 0;
  const auto current = [&]() -> int {
    return at < text.size() ? static_cast<unsigned char>(text[at]) : -1;
  };

  if (current() == ':') {
    if (at + 1 >= text.size() || text[at + 1] != ':') {
      return std::nullopt;
    }
    at += 2;
    // The "::" takes up one piece, which stays zero; compress is the index of the first piece
    // after it.
    compress = ++piece;
  }
  while (current() != -1) {
    if (piece == 8) {
      return std::nullopt;
    }
    if (current() == ':') {
      if (compress) {
        return std::nullopt;
      }
      ++at;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && current() != -1 && is_hex_digit(static_cast<char>(current()))) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(current())));
      ++at;
      ++length;
    }
    if (current() == '.') {
      if (length == 0) {
        return std::nullopt;
      }
      // The digits just read as hex were the first decimal number of an IPv4 tail, so go back and
      // read them again. The tail fills two pieces, hence the limit of 6.
      at -= length;
      if (piece > 6) {
        return std::nullopt;
      }
      int numbers_seen = 0;
      while (current() != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (current() == '.' && numbers_seen < 4) {
            ++at;
          } else {
            return std::nullopt;
          }
        }
        if (current() == -1 || !is_ascii_digit(static_cast<char>(current()))) {
          return std::nullopt;
        }
        while (current() != -1 && is_ascii_digit(static_cast<char>(current()))) {
          const unsigned number = static_cast<unsigned>(current() - '0');
          if (!ipv4_piece) {
            // A second digit after a leading 0 fails, so "01" is rejected here although parse_ipv4
            // reads it as octal.
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) {
            return std::nullopt;
          }
          ++at;
        }
        // Two numbers share a piece: 192 and then 168 give 192 * 0x100 + 168 = 0xC0A8.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) {
          ++piece;
        }
      }
      if (numbers_seen != 4) {
        return std::nullopt;
      }
      break;
    }
    if (current() == ':') {
      ++at;
      // A single colon at the end fails; in "1::" the second colon is still ahead and the next
      // round takes it.
      if (current() == -1) {
        return std::nullopt;
      }
    } else if (current() != -1) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Moves the pieces after "::" to the end, last one first. For "1::2:3" piece is 4 and compress
    // is 2, so the 3 goes to index 7 and the 2 to index 6, and zeros are swapped into their
    // places.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // Find the first longest run of zero pieces; a single zero is not compressed.
  std::optional<std::size_t> compress;
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) {
      ++end;
    }
    if (end - i > best) {
      best = end - i;
      compress = i;
    }
    i = end;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) {
      continue;
    }
    ignore_zero = false;
    if (compress == i) {
      // The piece before the run has already written its colon, so one more completes the "::". At
      // index 0 there is no such piece and both are written.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    const unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      // Leading zeros are skipped, but the last digit is written regardless, so a zero piece
      // becomes "0".
      if (digit != 0 || started || shift == 0) {
        out += kHex[digit];
        started = true;
      }
    }
    if (i != 7) {
      out += ':';
    }
  }
  return out;
}

}  // namespace pelt::url
