#pragma once

// What the program does when a view's page cannot be shown: the server
// cannot be reached (the site view), or its certificate was refused (the
// site view and its popups). The program's own page (shell/notice.hpp)
// takes the page's place, says why, and offers what can be done; a site
// that cannot be reached is tried again by itself, and a certificate the
// user trusted is let in without asking again.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.hpp"
#include "platform/web_views.hpp"
#include "shell/notice.hpp"
#include "shell/save_failure.hpp"
#include "site/metadata.hpp"
#include "site/reachability.hpp"
#include "site/trusted_certificates.hpp"

namespace pelt::site {

class ViewLoads;

// What a page's connection is, as a bar says it.
enum class ConnectionState {
  plain,             // http: nothing encrypted
  verified,          // https with a certificate the system trusts
  trusted_manually,  // https with a certificate the user chose to trust
  refused,           // https with a certificate that has problems, trusted by nobody
};

// The state of the page at `address` with `certificate` (none: no TLS).
ConnectionState connection_state(std::string_view address,
                                 const std::optional<platform::Certificate>& certificate,
                                 CertificateTrust& trust);

// What the bar says of a page on a certificate the user trusted.
inline constexpr std::string_view kTrustedManually = "已手动信任的证书";

// The program's part in page loads, for the whole run: the notices up, the
// certificates the user trusts, and the views whose loads are watched.
// Made by the app; UI thread except where noted.
class LoadTroubles {
 public:
  // `trust_folder` empty: trusted certificates are not kept across runs.
  // `spawn` runs a task off the UI thread (the file's writes); none runs it
  // at once. A write that fails is said on screen once a run (`failures`).
  // The notices take the look of the site's last snapshot and lie where
  // the site does, full screen too.
  LoadTroubles(std::filesystem::path trust_folder, std::function<void(std::function<void()>)> spawn,
               shell::SaveFailures& failures, const shell::FullScreen& full_screen,
               SnapshotSlot& snapshot);

  shell::Notices& notices() { return notices_; }
  CertificateTrust& trust() { return trust_; }
  SnapshotSlot& snapshot() { return snapshot_; }

  // Keeps `trust`'s change, off the UI thread; a failure goes to the log,
  // and the run's first to the screen.
  void keep(platform::Platform& platform, const TrustWrite& change);

  // The desktop's network changed (NetworkEvents): a site that could not
  // be reached is tried again once there is a network.
  void network_changed(bool available);
  // The user is back at the main window: a try that fell due while it was
  // away is made now.
  void window_back();

  // A view's watch (made by add_load_hooks) comes and goes.
  void watch(const std::shared_ptr<ViewLoads>& loads);

 private:
  template <class Visit>
  void each_view(Visit visit);

  shell::Notices notices_;
  CertificateTrust trust_;
  SnapshotSlot& snapshot_;
  std::function<void(std::function<void()>)> spawn_;
  shell::SaveFailures& failures_;
  std::filesystem::path trust_file_;
  std::vector<std::weak_ptr<ViewLoads>> views_;
};

// Which troubles a view's notice takes on.
enum class LoadCare {
  // The site view: a server that cannot be reached (tried again by
  // itself) and refused certificates; the bar shows the connection.
  site,
  // A popup: refused certificates only. Its bar shows the connection.
  certificates,
};

// One view's loads. Made with the view's hooks and kept by them; UI thread.
class ViewLoads : public std::enable_shared_from_this<ViewLoads> {
 public:
  ViewLoads(platform::Platform& platform, LoadTroubles& troubles, std::string view,
            std::string window, LoadCare care);

  void started(const std::string& address);
  void failed(const platform::LoadFailure& failure);
  void certificate_refused(const platform::CertificateFailure& failure);
  void connection(const std::string& address,
                  const std::optional<platform::Certificate>& certificate);

  void network_changed(bool available);
  void window_back();

  // The user pressed `action` on the notice.
  void press(std::string_view action);

  const std::string& view() const { return view_; }
  // How many tries in a row have failed to reach the server; 0 while the
  // page is shown.
  std::size_t failed_tries() const { return tries_; }

 private:
  enum class Trouble { none, unreachable, certificate };

  void show_unreachable();
  void show_certificate();
  // Puts `page` up in the view's place; a failure is said on the error stream.
  void put_up(const shell::NoticePage& page, const char* failure);
  void try_again();
  void schedule_retry();
  void answer_missing(std::uint64_t load);
  void close_notice();
  std::optional<std::string> theme() const;
  void tell_bar(const std::string& address, ConnectionState state);

  platform::Platform& platform_;
  LoadTroubles& troubles_;
  std::string view_;
  std::string window_;
  LoadCare care_;

  Trouble trouble_ = Trouble::none;
  // The load under way or last made: its number (each start counts one),
  // its address, and whether anything of it has come.
  std::uint64_t load_ = 0;
  std::string loading_;
  bool answered_ = true;
  // A server that could not be reached: where, why, and the tries made.
  std::string failed_address_;
  Unreachable reason_ = Unreachable::other;
  std::size_t tries_ = 0;
  // Each retry scheduled counts one; a retry that finds a newer number
  // stays away. `due` when it fell due while the window was away.
  std::uint64_t retry_ = 0;
  bool due_ = false;
  bool retrying_ = false;
  // The certificate refused, and whether the user trusted another for the host.
  std::optional<platform::CertificateFailure> refused_;
  bool changed_ = false;
  // Certificates let in from the file this run (host, SHA-256): each only
  // once, so an engine that refuses it again asks the user instead.
  std::set<std::pair<std::string, std::string>> let_in_;
  // What the bar was last told of the page's connection (JSON).
  std::optional<std::string> bar_state_;
};

// Adds the load hooks of a view labelled `view` in `window` to `hooks`:
// its failures, refused certificates and connections go to a watch of its
// own, which `troubles` knows of.
void add_load_hooks(platform::WebViewHooks& hooks, platform::Platform& platform,
                    LoadTroubles& troubles, std::string view, std::string window, LoadCare care);

}  // namespace pelt::site
