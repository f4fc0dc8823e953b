/*
 * Checks the JSON a page posts, rebuilds it in a fixed form and keeps it in a slot that other
 * threads read under its mutex. A post that differs from the kept text goes on to the bar, the
 * window title, the unread badge and the look sink, in that order. The slot also holds a
 * remembered look, which answers until a post is kept and again after that post is forgotten.
 * Opening another address drops the remembered look but not the posted snapshot, which
 * forget_snapshot clears.
 */
#include "site/metadata.hpp"

#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "platform/event_loop.hpp"
#include "platform/ui_thread.hpp"
#include "platform/web_views.hpp"
#include "shell/labels.hpp"
#include "shell/page_call.hpp"
#include "site/unread.hpp"

namespace pelt::site {
namespace {

// UTF-16 code units of well-formed UTF-8 text, or nullopt when malformed.
std::optional<std::size_t> utf16_length(std::string_view text) {
  std::size_t units = 0;
  while (!text.empty()) {
    const std::size_t length = base::utf8_sequence_length(text);
    if (length == 0)
      return std::nullopt;
    // A four-byte sequence lies beyond U+FFFF and takes a surrogate pair: "a" plus an emoji is
    // five bytes but three units.
    units += length == 4 ? 2 : 1;
    text.remove_prefix(length);
  }
  return units;
}

Result<std::string> string_member(const nlohmann::json& object, const char* name,
                                  std::size_t limit) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string())
    return fail(std::string{"`"} + name + "` is not a string");
  const auto& text = found->get_ref<const std::string&>();
  const auto units = utf16_length(text);
  // The limit is inclusive: a title of exactly 512 units passes.
  if (!units || *units > limit)
    return fail(std::string{"`"} + name + "` is too long");
  return text;
}

// A checked snapshot: its members, and the whole as `metadata` answers it.
struct Snapshot {
  std::string title;
  std::string theme;
  std::string icon;
  std::string json;
};

Result<Snapshot> checked_snapshot(std::string_view json) {
  // With exceptions off, bad JSON gives a discarded value, which the is_object() test below turns
  // away.
  const auto value = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  // Exactly four members, together with the four lookups below, means that no unknown member gets
  // through.
  if (!value.is_object() || value.size() != 4)
    return fail("not a snapshot");
  auto title = string_member(value, "title", kTitleLimit);
  // Five units is the length of "light", the longest theme accepted.
  auto theme = string_member(value, "theme", 5);
  auto icon = string_member(value, "icon", kIconLimit);
  auto fallback = string_member(value, "fallback", kIconLimit);
  for (const auto* member : {&title, &theme, &icon, &fallback}) {
    if (!*member)
      return std::unexpected(member->error());
  }
  if (*theme != "" && *theme != "dark" && *theme != "light")
    return fail("`theme` is not a theme");
  // ordered_json keeps insertion order, so posts that differ only in spacing or member order give
  // the same text, and take_snapshot can compare snapshots as strings.
  nlohmann::ordered_json answer;
  answer["title"] = *title;
  answer["theme"] = *theme;
  answer["icon"] = *icon;
  answer["fallback"] = *fallback;
  return Snapshot{*title, *theme, *icon, answer.dump()};
}

}  // namespace

Result<std::string> check_snapshot(std::string_view json) {
  auto snapshot = checked_snapshot(json);
  if (!snapshot)
    return std::unexpected(std::move(snapshot.error()));
  return std::move(snapshot->json);
}

std::string site_metadata(platform::Platform& platform, SnapshotSlot& slot) {
  if (!platform.views.exists(shell::kSiteView))
    return "null";
  std::lock_guard lock{slot.mutex};
  // A posted snapshot hides the remembered look without erasing it.
  if (slot.json)
    return *slot.json;
  return slot.remembered.value_or("null");
}

void take_snapshot(platform::Platform& platform, SnapshotSlot& slot, desktop::UnreadBadge& badge,
                   std::string_view json) {
  platform::require_ui_thread(platform.loop);
  auto snapshot = checked_snapshot(json);
  if (!snapshot)
    return;
  // Copied out under the lock and used after it is released: the mutex is not recursive, so a sink
  // that called back into this slot's functions would otherwise deadlock.
  LookSink keep;
  std::string site;
  {
    std::lock_guard lock{slot.mutex};
    if (slot.json == snapshot->json)
      return;
    // Only the JSON text is moved away; title, theme and icon are still needed below.
    slot.json = std::move(snapshot->json);
    keep = slot.keep;
    site = slot.site;
  }
  // A post that arrives after the site view has gone must neither wake the
  // bar nor overwrite the title the window got back then.
  if (!platform.views.exists(shell::kSiteView))
    return;
  // The bar asks for the snapshot when told, so a site that changes nothing
  // costs the bar nothing. The call carries no data: its script text is the
  // same every time.
  (void)shell::call_page(platform, shell::kShellView, {.function = "siteMetadataChanged"});
  if (!snapshot->title.empty())
    (void)platform.windows.set_title(shell::kMainWindow, snapshot->title);
  const auto unread = unread_in_title(snapshot->title);
  // Called for a title without a count too, with a default Count, so the badge hears of that
  // change as well.
  badge.show_count(platform,
                   unread ? desktop::Count{unread->count, unread->more} : desktop::Count{});
  if (keep)
    keep(site, shell::look_of(snapshot->title, snapshot->theme, snapshot->icon));
}

void forget_snapshot(SnapshotSlot& slot) {
  std::lock_guard lock{slot.mutex};
  slot.json.reset();
}

void remember_look(SnapshotSlot& slot, std::string_view site, const shell::Look& look) {
  nlohmann::ordered_json answer;
  answer["title"] = look.title;
  answer["theme"] = look.theme;
  answer["icon"] = look.icon;
  answer["fallback"] = "";
  std::lock_guard lock{slot.mutex};
  slot.site = std::string{site};
  // A look has not been through checked_snapshot, and dump() throws on malformed UTF-8 by default;
  // here bad bytes are replaced instead.
  slot.remembered = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  slot.remembered_dark = look.theme == "dark";
}

bool remembered_dark(SnapshotSlot& slot, std::string_view site) {
  std::lock_guard lock{slot.mutex};
  return slot.remembered && slot.remembered_dark && slot.site == site;
}

void site_opened(SnapshotSlot& slot, std::string_view site) {
  std::lock_guard lock{slot.mutex};
  if (slot.site == site)
    return;
  slot.site = std::string{site};
  // remembered_dark keeps its old value, which no longer counts because remembered_dark() tests
  // `remembered` first.
  slot.remembered.reset();
}

std::string opened_site(SnapshotSlot& slot) {
  std::lock_guard lock{slot.mutex};
  return slot.site;
}

void keep_looks(SnapshotSlot& slot, LookSink sink) {
  std::lock_guard lock{slot.mutex};
  slot.keep = std::move(sink);
}

}  // namespace pelt::site
