/*
 * Compiles content filter rules into WebKit's store and puts stored filters into force on website
 * views. Both jobs make one asynchronous call per item, and the callbacks share a FilterBatch that
 * counts down and answers once, after the last item. A successful load swaps the set in Shared and
 * on open views; a failed or outdated one leaves the current set alone. While batches are loading,
 * the first loads of views are held in Shared.
 */
#include "platform/gtk/gtk_content_filters.hpp"

#include <memory>

namespace pelt::platform::gtk {
namespace {

// One batch of the store's work: it answers when the last piece is in.
struct FilterBatch {
  Shared* shared = nullptr;
  WebKitUserContentFilterStore* store = nullptr;
  std::vector<std::string> rules;  // kept alive while the engine reads them
  std::vector<WebKitUserContentFilter*> loaded;
  std::size_t waiting = 0;
  unsigned generation = 0;
  Status outcome;
  FilterDone done;

  ~FilterBatch() {
    for (auto* filter : loaded) {
      if (filter != nullptr)
        webkit_user_content_filter_unref(filter);
    }
    if (store != nullptr)
      g_object_unref(store);
  }
};

// User data of one engine call. Its callback deletes it and so gives up one share of the batch,
// which keeps the rules and the store alive until the last callback is done.
struct Piece {
  std::shared_ptr<FilterBatch> batch;
  std::size_t index = 0;
};

// Keeps the first failure: if three pieces fail, the answer carries the text of whichever reported
// first.
void note_failure(FilterBatch& batch, GError* error, std::string_view fallback) {
  std::string text = take_error(error, fallback);
  if (batch.outcome)
    batch.outcome = fail(std::move(text));
}

// Takes over one reference to each filter passed in and drops those of the old set. Managers of
// program pages are left untouched.
void replace_filters(Shared& shared, std::vector<WebKitUserContentFilter*> filters) {
  for (auto* old : shared.filters) webkit_user_content_filter_unref(old);
  shared.filters = std::move(filters);
  for (auto& [label, entry] : shared.views) {
    if (entry->program_page)
      continue;
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(entry->view);
    webkit_user_content_manager_remove_all_filters(manager);
    for (auto* filter : shared.filters) webkit_user_content_manager_add_filter(manager, filter);
  }
}

// The engine never keeps a view's first load waiting for long.
constexpr guint kMostFilterWaitMs = 1000;

void release_loads(Shared& shared) {
  auto held = std::move(shared.loads_after_filters);
  shared.loads_after_filters.clear();
  // Labels are looked up afresh because a view may have closed while its load was held.
  for (const auto& [label, address] : held) {
    ViewEntry* entry = shared.view(label);
    // One told to go elsewhere meanwhile has its own load.
    if (entry != nullptr && webkit_web_view_get_uri(entry->view) == nullptr)
      webkit_web_view_load_uri(entry->view, address.c_str());
  }
}

void on_saved(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Piece> piece{static_cast<Piece*>(data)};
  FilterBatch& batch = *piece->batch;
  GError* error = nullptr;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
  if (filter == nullptr) {
    note_failure(batch, error, "the engine refused the rules");
  } else {
    // Saving only had to fill the store; use_filters loads the filter again by its identifier.
    webkit_user_content_filter_unref(filter);
  }
  if (--batch.waiting == 0)
    batch.done(batch.outcome);
}

void on_loaded(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Piece> piece{static_cast<Piece*>(data)};
  FilterBatch& batch = *piece->batch;
  GError* error = nullptr;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
  if (filter == nullptr) {
    note_failure(batch, error, "the store does not hold the filter");
  } else {
    batch.loaded[piece->index] = filter;
  }
  if (--batch.waiting != 0)
    return;
  // Counts batches, not filters: two overlapping calls take it from 2 to 0, and held loads are
  // released here only at 0.
  --batch.shared->filters_loading;
  // A later choice wins over one still loading.
  if (batch.outcome && batch.generation == batch.shared->filter_generation) {
    replace_filters(*batch.shared, std::move(batch.loaded));
    // The references now belong to Shared; an empty list keeps the batch's destructor from
    // dropping them again.
    batch.loaded.clear();
  }
  // Comes after the swap, so that released pages start with the new filters.
  if (batch.shared->filters_loading == 0)
    release_loads(*batch.shared);
  batch.done(batch.outcome);
}

}  // namespace

void store_filters(Shared& shared, std::string folder, std::vector<ContentFilterSource> sources,
                   FilterDone done) {
  if (sources.empty()) {
    done({});
    return;
  }
  auto batch = std::make_shared<FilterBatch>();
  batch->shared = &shared;
  batch->store = webkit_user_content_filter_store_new(folder.c_str());
  batch->waiting = sources.size();
  batch->done = std::move(done);
  // All rules are in place before the first pointer is taken: a growing vector would move short
  // strings along with their characters, and the bytes below are not copied.
  for (auto& source : sources) batch->rules.push_back(std::move(source.rules));
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string& rules = batch->rules[i];
    GBytes* bytes = g_bytes_new_static(rules.data(), rules.size());
    webkit_user_content_filter_store_save(batch->store, sources[i].identifier.c_str(), bytes,
                                          nullptr, on_saved, new Piece{batch, i});
    g_bytes_unref(bytes);
  }
}

void use_filters(Shared& shared, std::string folder, std::vector<std::string> identifiers,
                 FilterDone done) {
  // Raised even for an empty list, so that switching filters off also beats a load under way: that
  // batch holds 4, the counter says 5, and its filters are dropped.
  const unsigned generation = ++shared.filter_generation;
  if (identifiers.empty()) {
    replace_filters(shared, {});
    done({});
    return;
  }
  auto batch = std::make_shared<FilterBatch>();
  batch->shared = &shared;
  batch->store = webkit_user_content_filter_store_new(folder.c_str());
  batch->waiting = identifiers.size();
  // Slots are filled by index, so the filters keep the order of the identifiers however the
  // replies arrive.
  batch->loaded.assign(identifiers.size(), nullptr);
  batch->generation = generation;
  batch->done = std::move(done);
  ++shared.filters_loading;
  for (std::size_t i = 0; i < identifiers.size(); ++i) {
    webkit_user_content_filter_store_load(batch->store, identifiers[i].c_str(), nullptr, on_loaded,
                                          new Piece{batch, i});
  }
}

void load_when_filtered(Shared& shared, WebKitWebView* view, const std::string& label,
                        const std::string& address) {
  if (shared.filters_loading == 0) {
    webkit_web_view_load_uri(view, address.c_str());
    return;
  }
  // One timer serves all held loads, counted from the first: one added 700 ms later waits at most
  // 300 ms.
  if (shared.loads_after_filters.empty()) {
    g_timeout_add(
        kMostFilterWaitMs,
        [](gpointer data) -> gboolean {
          release_loads(*static_cast<Shared*>(data));
          return G_SOURCE_REMOVE;
        },
        &shared);
  }
  shared.loads_after_filters.emplace_back(label, address);
}

void add_filters_in_force(const Shared& shared, WebKitUserContentManager* manager) {
  for (auto* filter : shared.filters) webkit_user_content_manager_add_filter(manager, filter);
}

}  // namespace pelt::platform::gtk
