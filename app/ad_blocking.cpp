/*
 * Moves the content filters through a small state machine: a record in the store folder is
 * compared with the lists' current stamp, and only a mismatch or a refusal by the engine leads to
 * a compile. Worker code in prepare() reads and converts files, then posts its result to the event
 * loop, where the phase and the other changing fields are set. apply() is the common step after
 * such a change: it compares the wanted state with the phase and starts work, hands filters over
 * or lifts them. Callbacks hold a shared pointer to the object, so it must be owned by one before
 * these methods run.
 */
#include "app/ad_blocking.hpp"

#include <chrono>
#include <cstdio>

#include "base/atomic_file.hpp"
#include "base/folders.hpp"
#include "base/json_text.hpp"
#include "platform/event_loop.hpp"
#include "platform/ui_thread.hpp"
#include "platform/web_views.hpp"
#include "settings/identity.hpp"
#include "settings/settings_file.hpp"

namespace pelt::app {

AdBlocking::AdBlocking(platform::Platform platform, Spawn spawn, std::filesystem::path store,
                       std::vector<std::filesystem::path> lists)
    : platform_(platform),
      spawn_(std::move(spawn)),
      store_(std::move(store)),
      lists_(std::move(lists)) {}

void AdBlocking::want(bool on) {
  (void)platform_.loop.post([self = shared_from_this(), on] {
    self->wanted_ = on;
    // Turned on again, lists that were missing or broken get another look.
    if (on && (self->phase_ == Phase::missing || self->phase_ == Phase::failed))
      self->phase_ = Phase::idle;
    self->apply();
  });
}

// Every early return leaves the phase idle, so a later want(true) still goes through prepare().
void AdBlocking::start(bool on) {
  platform::require_ui_thread(platform_.loop);
  wanted_ = on;
  if (!on || phase_ != Phase::idle)
    return;
  auto stamp = site::lists_stamp(lists_);
  if (!stamp)
    return;
  auto text = base::read_small_file(store_ / site::kCompiledFile);
  if (!text || !*text)
    return;
  auto kept = site::read_compiled(**text);
  // A record whose stamp differs describes other list contents, so its filters are not used.
  if (!kept || kept->stamp != *stamp)
    return;
  compiled_ = *kept;
  phase_ = Phase::ready;
  from_store_ = true;
  apply();
}

void AdBlocking::apply() {
  platform::require_ui_thread(platform_.loop);
  // Switching off leaves the phase alone. A compile under way runs on and ends in ready without
  // being handed over, and switching on again then needs no second compile.
  if (!wanted_) {
    if (given_) {
      given_ = false;
      // An empty identifier list leaves the views with no filters.
      platform_.views.use_content_filters(store_.string(), {}, [](Status) {});
    }
    return;
  }
  switch (phase_) {
    case Phase::idle:
      // Set before the worker starts, so that another apply() meanwhile does not start a second
      // one.
      phase_ = Phase::preparing;
      spawn_([self = shared_from_this()] { self->prepare(true); });
      return;
    case Phase::ready:
      if (!given_) {
        // Set before the engine answers, so that repeated calls hand the filters over once;
        // in_force() clears it again on a refusal.
        given_ = true;
        platform_.views.use_content_filters(
            store_.string(), site::filter_identifiers(compiled_.parts),
            [self = shared_from_this()](Status used) { self->in_force(std::move(used)); });
      }
      return;
    case Phase::preparing:
    case Phase::failed:
    case Phase::missing:
      return;
  }
}

// On a worker: the store's record when it matches the lists, else a compile.
void AdBlocking::prepare(bool use_store) {
  auto stamp = site::lists_stamp(lists_);
  if (!stamp) {
    (void)platform_.loop.post([self = shared_from_this(), problem = stamp.error()] {
      self->phase_ = Phase::missing;
      self->problem_ = problem;
      std::fprintf(stderr, "Pelt: 未找到广告过滤列表，不拦截广告：%s\n", problem.c_str());
    });
    return;
  }
  // After the engine refused stored filters the record still matches the stamp, so reading it
  // again would lead back to the same refusal; false skips it.
  if (use_store) {
    auto text = base::read_small_file(store_ / site::kCompiledFile);
    if (text && *text) {
      auto kept = site::read_compiled(**text);
      if (kept && kept->stamp == *stamp) {
        (void)platform_.loop.post([self = shared_from_this(), kept = *kept] {
          self->compiled_ = kept;
          self->phase_ = Phase::ready;
          self->from_store_ = true;
          self->apply();
        });
        return;
      }
    }
  }
  const auto started = std::chrono::steady_clock::now();
  auto conversion = site::convert_lists(lists_);
  if (!conversion) {
    (void)platform_.loop.post([self = shared_from_this(), problem = conversion.error()] {
      self->phase_ = Phase::failed;
      self->problem_ = problem;
      std::fprintf(stderr, "Pelt: 无法读取广告过滤列表：%s\n", problem.c_str());
    });
    return;
  }
  // The counts are taken here because the next line moves the conversion away. The shared pointer
  // then lets the posted closure carry the rule text without copying it.
  site::CompiledLists made{*stamp, conversion->parts.size(), conversion->kept, conversion->skipped};
  auto shared = std::make_shared<site::FilterConversion>(*std::move(conversion));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  (void)platform_.loop.post([self = shared_from_this(), made, shared, seconds] {
    self->compiled(made, shared, seconds);
  });
}

void AdBlocking::compiled(site::CompiledLists made,
                          std::shared_ptr<site::FilterConversion> conversion, double seconds) {
  std::vector<platform::ContentFilterSource> sources;
  const auto identifiers = site::filter_identifiers(conversion->parts.size());
  // Pairs identifier and part by index, which needs at least as many parts as identifiers. The
  // part count in the record later yields the same identifiers without the rule text.
  for (std::size_t i = 0; i < identifiers.size(); ++i)
    sources.push_back({identifiers[i], std::move(conversion->parts[i])});
  conversion.reset();
  const auto started = std::chrono::steady_clock::now();
  std::error_code ignored;
  std::filesystem::create_directories(store_, ignored);
  platform_.views.store_content_filters(
      store_.string(), std::move(sources),
      [self = shared_from_this(), made, seconds, started](Status stored) {
        const double engine =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!stored) {
          self->phase_ = Phase::failed;
          self->problem_ = stored.error();
          std::fprintf(stderr, "Pelt: 广告过滤规则无法编译：%s\n", stored.error().c_str());
          return;
        }
        std::fprintf(stderr,
                     "Pelt: 广告过滤列表已编译：保留 %zu 条，跳过 %zu 条，转换 %.2f 秒，引擎编译 "
                     "%.2f 秒\n",
                     made.kept, made.skipped, seconds, engine);
        self->compiled_ = made;
        self->phase_ = Phase::ready;
        self->from_store_ = false;
        // The record is written only after the engine reported success, so it does not name
        // filters that failed to compile. If the write fails, this run still uses the filters, and
        // the next start finds no matching record and compiles again.
        self->spawn_([store = self->store_, text = site::compiled_text(made)] {
          if (auto written = base::replace_file(store, site::kCompiledFile, text); !written)
            std::fprintf(stderr, "Pelt: 无法记录已编译的广告过滤列表：%s\n",
                         written.error().c_str());
        });
        self->apply();
      });
}

void AdBlocking::in_force(Status used) {
  if (used) {
    // The switch may have gone off while the engine was loading; then nothing is reported as in
    // force.
    if (given_) {
      std::fprintf(stderr, "Pelt: 广告和跟踪器拦截已生效：%zu 条过滤规则\n", compiled_.kept);
    }
    return;
  }
  // Cleared so that apply() hands the filters over again after a new compile. The retry happens
  // once: a refusal with from_store_ true leads to prepare(false), compiled() leaves the flag
  // false, and a second refusal ends in failed.
  given_ = false;
  // The store lost what the record says it holds: compile again.
  if (from_store_) {
    from_store_ = false;
    phase_ = Phase::preparing;
    spawn_([self = shared_from_this()] { self->prepare(false); });
    return;
  }
  phase_ = Phase::failed;
  problem_ = used.error();
  std::fprintf(stderr, "Pelt: 广告过滤规则无法载入：%s\n", used.error().c_str());
}

std::string AdBlocking::status_json() const {
  // The stamp is taken anew on each call, so lists removed since the compile show as unavailable.
  // Lists that appear after a missing result count only once want(true) has reset the phase.
  const bool available = phase_ != Phase::missing && site::lists_stamp(lists_).has_value();
  std::string note;
  if (!available) {
    note = "未找到广告过滤列表（安装 webext-ublock-origin-chromium 后可用）";
  } else {
    switch (phase_) {
      case Phase::ready:
        note = "已载入 " + std::to_string(compiled_.kept) + " 条过滤规则，另有 " +
               std::to_string(compiled_.skipped) + " 条无法使用而跳过。";
        break;
      case Phase::preparing:
        note = "正在准备过滤列表…";
        break;
      case Phase::failed:
        note = "过滤列表无法使用：" + problem_;
        break;
      case Phase::idle:
      case Phase::missing:
        note = "使用 EasyList 和 EasyPrivacy 列表。";
        break;
    }
  }
  return std::string{"{\"available\":"} + (available ? "true" : "false") +
         ",\"note\":" + base::json_quote(note) + "}";
}

// Falls back from the cache folder to the data folder and last to the temporary folder, so a path
// always results.
std::filesystem::path filter_store_folder() {
  if (auto cache = base::cache_home())
    return *cache / kIdentifier / "content-filters";
  if (auto data = settings::data_folder())
    return *data / "content-filters";
  return base::temp_folder() / "pelt-content-filters";
}

}  // namespace pelt::app
