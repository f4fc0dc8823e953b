#pragma once

// What the host needs to put a view's page to sleep and bring it back: where
// the page is, its last picture in its place, and the memory of the
// engine's process that runs it. UI thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/gtk/shared.hpp"

namespace pelt::platform::gtk {

// WebViews::read_place.
void read_page_place(ViewEntry& entry, std::function<void(std::optional<PagePlace>)> done);

// WebViews::keep_last_frame: the picture goes into `area`, in the view's
// place, as the view's stand-in.
void keep_page_frame(Shared& shared, ViewEntry& entry, GtkWidget* area,
                     std::chrono::milliseconds at_most, std::function<void(bool)> done);

// The view's page has moved on: a new load started (the picture's time
// runs from now), or finished (the picture goes once it has been drawn).
void last_frame_load_started(Shared& shared, ViewEntry& entry);
void last_frame_load_finished(Shared& shared, ViewEntry& entry);

// The engine does not say which of its processes runs a view's page. The
// page that commits in a view whose process is not known yet runs in the
// youngest of the program's web processes that no other view has: the
// engine starts a page's process just before its first load. Forgotten
// when the process ends.
void note_web_process(Shared& shared, ViewEntry& entry);
void forget_web_process(ViewEntry& entry);

// WebViews::memory_use: the PSS of the view's process.
Result<std::uint64_t> web_process_memory(const ViewEntry& entry);

}  // namespace pelt::platform::gtk
