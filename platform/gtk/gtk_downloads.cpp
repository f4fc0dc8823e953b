#include "platform/gtk/gtk_downloads.hpp"

#include <optional>
#include <string>

namespace pelt::platform::gtk {
namespace {

constexpr const char* kRecordKey = "pelt-download";

// What the backend remembers of one download between the engine's signals.
struct DownloadRecord {
  Shared* shared;
  std::string label;    // the view that started it
  std::string address;  // as the start hook saw it, so both hooks use the same key
  std::optional<std::string> final_path = std::nullopt;
  bool staged = false;  // the start hook let it proceed
  bool failed = false;
};

std::string request_address(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

// The engine speaks of destinations as file URIs.
std::optional<std::string> local_path(const char* destination) {
  if (destination == nullptr || *destination == '\0')
    return std::nullopt;
  if (!g_str_has_prefix(destination, "file:"))
    return std::string{destination};
  char* path = g_filename_from_uri(destination, nullptr, nullptr);
  if (path == nullptr)
    return std::nullopt;
  std::string text{path};
  g_free(path);
  return text;
}

// Where the engine itself would save the file: the user's download folder
// and the name it suggests (from Content-Disposition or the address).
std::string proposed_destination(const char* suggested_name) {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder == nullptr)
    folder = g_get_home_dir();
  std::string destination = folder != nullptr ? folder : "";
  destination += '/';
  if (suggested_name != nullptr)
    destination += suggested_name;
  return destination;
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested_name,
                               gpointer data) {
  auto& record = *static_cast<DownloadRecord*>(data);
  ViewEntry* entry = record.shared->view(record.label);
  if (entry == nullptr || !entry->hooks.downloads.started) {
    webkit_download_cancel(download);
    return TRUE;
  }
  std::string destination = proposed_destination(suggested_name);
  // A copy: the hook may open a modal box, during which views may change.
  auto hook = entry->hooks.downloads.started;
  if (hook(record.address, destination) != DownloadDecision::proceed) {
    webkit_download_cancel(download);
    return TRUE;
  }
  char* uri = g_filename_to_uri(destination.c_str(), nullptr, nullptr);
  if (uri == nullptr) {
    webkit_download_cancel(download);
    return TRUE;
  }
  record.staged = true;
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_created_destination(WebKitDownload*, const char* destination, gpointer data) {
  static_cast<DownloadRecord*>(data)->final_path = local_path(destination);
}

void on_failed(WebKitDownload*, GError*, gpointer data) {
  static_cast<DownloadRecord*>(data)->failed = true;
}

void on_finished(WebKitDownload* download, gpointer data) {
  auto& record = *static_cast<DownloadRecord*>(data);
  if (!record.staged)
    return;  // cancelled before it started: nothing was staged for it
  record.staged = false;
  ViewEntry* entry = record.shared->view(record.label);
  if (entry == nullptr || !entry->hooks.downloads.finished)
    return;
  // A download that failed before its file existed still names the place
  // it was given, so that its private folder is found and deleted.
  std::optional<std::string> final_path = record.final_path;
  if (!final_path)
    final_path = local_path(webkit_download_get_destination(download));
  auto hook = entry->hooks.downloads.finished;
  hook(record.address, final_path, !record.failed);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  Shared& s = *static_cast<Shared*>(data);
  const ViewEntry* entry = s.view_of(webkit_download_get_web_view(download));
  if (entry == nullptr || entry->program_page || !entry->hooks.downloads.started) {
    // Nothing of ours asked for it; it must not land in the home folder.
    webkit_download_cancel(download);
    return;
  }
  auto* record =
      new DownloadRecord{.shared = &s, .label = entry->label, .address = request_address(download)};
  g_object_set_data_full(G_OBJECT(download), kRecordKey, record,
                         [](gpointer p) { delete static_cast<DownloadRecord*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), record);
  g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), record);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), record);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), record);
}

}  // namespace

void watch_downloads(Shared& shared) {
  g_signal_connect(shared.context, "download-started", G_CALLBACK(on_download_started), &shared);
}

}  // namespace pelt::platform::gtk
