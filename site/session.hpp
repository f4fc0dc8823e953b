#pragma once

#include <atomic>

#include "browser/download_service.hpp"
#include "desktop/unread_badge.hpp"
#include "platform/page_requests.hpp"
#include "shell/save_failure.hpp"
#include "shell/shell_window.hpp"
#include "site/bar_notices.hpp"
#include "site/metadata.hpp"
#include "site/page_care.hpp"
#include "site/page_loads.hpp"
#include "site/sleep.hpp"
#include "site/user_content.hpp"

namespace pelt::site {

// What the program keeps about its website while it runs, across the site
// views it makes: the app's state owns one and hands it to open_site, whose
// view hooks keep it up to date; a test makes a fresh one. It outlives every
// site view it made.
struct SiteSession {
  SiteSession(browser::DownloadService& downloads, shell::FullScreen& full_screen,
              desktop::UnreadBadge& badge, shell::SaveFailures& save_failures)
      : downloads(downloads),
        full_screen(full_screen),
        badge(badge),
        save_failures(save_failures) {}
  SiteSession(const SiteSession&) = delete;
  SiteSession& operator=(const SiteSession&) = delete;

  // Where the views' downloads are staged.
  browser::DownloadService& downloads;
  // The main window's full screen: F11 and the page's own request change
  // it, the layout follows it.
  shell::FullScreen& full_screen;
  // The program's badge, which follows the unread count in the site's title.
  desktop::UnreadBadge& badge;
  // Whether a failed store (a zoom level) has been shown on screen yet.
  shell::SaveFailures& save_failures;
  // The site's last snapshot and the look remembered from the last run
  // (metadata.hpp).
  SnapshotSlot snapshot;
  // Whether links to the page's own site stay in the window: the user's
  // setting, made known at start and on every save (a worker), read by the
  // link rule of each document (UI thread).
  std::atomic<bool> keep_site_links{false};
  // What becomes of page loads that end without a page (page_loads.hpp):
  // the app's; none where a test leaves them to the engine.
  LoadTroubles* troubles = nullptr;
  // The user's style and script for the saved site (user_content.hpp).
  UserContentState user_content;
  // What the website's pages ask of the user (permissions, notifications,
  // their own dialogs, the leave question): the program's handlers, set
  // once at start before any site view is made. Each site view gets them,
  // and its popups their opener's (popups.hpp); empty, the engine's ways
  // apply and no site may open popups.
  platform::PageRequestHooks requests;
  // What becomes of the site's page when its process ends or hangs
  // (page_care.hpp); none where a test leaves it out.
  std::shared_ptr<PageCare> page_care;
  // What the bar says of windows and links the program kept from the site
  // (bar_notices.hpp): made with the first site view, UI thread.
  std::shared_ptr<BarNotices> bar_notices;
  // The page's sleep while the window is hidden, and its memory ceiling
  // (sleep.hpp); none where a test leaves it out.
  std::shared_ptr<SiteSleep> sleep;
};

}  // namespace pelt::site
