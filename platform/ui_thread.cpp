/*
 * Aborts the process when code bound to the UI thread runs elsewhere, after printing the caller's
 * function, file and line.
 */
#include "platform/ui_thread.hpp"

#include <cstdio>
#include <cstdlib>

namespace pelt::platform {

void require_ui_thread(const EventLoop& loop, std::source_location where) {
  if (loop.on_ui_thread())
    return;
  std::fprintf(stderr, "Pelt: %s (%s:%u) must run on the UI thread\n", where.function_name(),
               where.file_name(), static_cast<unsigned>(where.line()));
  std::abort();
}

}  // namespace pelt::platform
