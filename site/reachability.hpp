#pragma once

// When the site's server cannot be reached: which failed loads say so, in
// what words, and when to try again by itself.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/page_loads.hpp"

namespace pelt::site {

// Why the page could not be reached, as the user is told.
enum class Unreachable {
  refused,         // the server's machine answers, the server does not run
  host_not_found,  // the name does not resolve
  timed_out,       // connected, and no answer came
  unreachable,     // no route to the server
  offline,         // the machine has no network at all
  other,
};

// How long a page may take to start answering before the program stops
// waiting: the engine itself waits for as long as a server keeps the
// connection open without a word (minutes at least; it was still waiting
// after five).
inline constexpr std::chrono::seconds kAnswerWithin{30};

// What a failed load of the page means: none when it is no failure of the
// server (a load stopped or replaced, the program's own policy, a download,
// a frame or a part of the page, an address that is not a website's);
// otherwise why it could not be reached, `offline` whenever the machine has
// no network.
std::optional<Unreachable> unreachable_reason(const platform::LoadFailure& failure,
                                              bool network_available);

// How long to wait before trying again by itself after `attempts` tries
// that failed (1 for the first failure): 2 s, then twice as long each time,
// at most a minute.
std::chrono::milliseconds retry_delay(std::size_t attempts);
inline constexpr std::chrono::seconds kFirstRetry{2};
inline constexpr std::chrono::seconds kLongestRetry{60};

// The host the user knows the address by: its host, with the port when it
// is not the scheme's own; the address itself when it has none.
std::string host_for_user(std::string_view address);

// The notice's words: a heading naming the host, and why, in plain words.
struct UnreachableWords {
  std::string heading;
  std::string reason;
  std::string advice;
};
UnreachableWords unreachable_words(Unreachable reason, std::string_view host);

}  // namespace pelt::site
