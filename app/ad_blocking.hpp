#pragma once

// Ads and trackers blocked in the site: the user's switch, the lists
// compiled into the engine's filters once and kept in its store, and the
// filters put in force or lifted. Compiling takes seconds, so it never runs
// on the UI thread nor on the way to the window: until it is done, pages
// load as they would without the switch.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "site/block_lists.hpp"

namespace pelt::app {

class AdBlocking : public std::enable_shared_from_this<AdBlocking> {
 public:
  using Spawn = std::function<void(std::function<void()>)>;

  // `store` is the folder of the engine's compiled filters; `spawn` runs
  // work off the UI thread.
  AdBlocking(platform::Platform platform, Spawn spawn, std::filesystem::path store,
             std::vector<std::filesystem::path> lists);

  // The user's choice, from any thread; it takes effect on the UI thread,
  // after a compile where the lists have none that is current.
  void want(bool on);

  // At start, on the UI thread, before the site's first load: where the
  // lists were compiled before and have not changed since, the compiled
  // filters are put in force at once (the engine holds the site's first
  // load until they are in, milliseconds). A compile is left to want().
  void start(bool on);

  // What the settings form says of the switch, as JSON text:
  // {"available": whether the lists are there, "note": a line for the user}.
  // UI thread.
  std::string status_json() const;

 private:
  enum class Phase { idle, preparing, ready, failed, missing };

  void apply();  // UI thread, as everything below
  void prepare(bool use_store);
  void compiled(site::CompiledLists compiled, std::shared_ptr<site::FilterConversion> conversion,
                double seconds);
  void in_force(Status used);

  platform::Platform platform_;
  Spawn spawn_;
  std::filesystem::path store_;
  std::vector<std::filesystem::path> lists_;

  bool wanted_ = false;
  bool given_ = false;  // the views block with the filters
  Phase phase_ = Phase::idle;
  bool from_store_ = false;  // ready from an earlier compile, not yet loaded
  site::CompiledLists compiled_;
  std::string problem_;
};

// Where the engine keeps the compiled filters: the cache folder's.
std::filesystem::path filter_store_folder();

}  // namespace pelt::app
