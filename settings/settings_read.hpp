#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/result.hpp"
#include "settings/config.hpp"
#include "url/url.hpp"

namespace pelt::settings {

// Which version of a file a read saw. A replacing store makes a new file
// (another inode); an edit in place changes the size or the change times.
// A missing file has a stamp too, so that its creation shows.
struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp `path` has now; none where the system cannot tell (a folder on
// the way that cannot be searched, or is a file).
std::optional<FileStamp> stamp_of(const std::filesystem::path& path);

// One read of `settings.json` and the one site address test of the address
// it holds: what start-up and the commands that show the settings or the
// site work from.
struct SettingsRead {
  std::filesystem::path folder;
  // load_config's answer: the record, or its error text unchanged.
  Result<Config> config;
  // check_site_url's answer for the record's address; the load error where
  // there is no record.
  Result<url::Url> site;
  // The file as it was just before the read; none where it cannot be told,
  // and then the read is never reused.
  std::optional<FileStamp> stamp;
};

// Reads `settings.json` in `folder` afresh.
SettingsRead read_settings(const std::filesystem::path& folder);

// The last read of `settings.json` in the settings folder, handed out again
// while the file keeps its stamp; a file replaced, edited, created or
// removed since is read again. A rewrite in place to the same size within
// the file system's clock tick of the last look would pass for unchanged;
// the program's own store replaces the file, which always shows. Safe on
// any thread.
class SettingsReader {
 public:
  // How a read loads the record; load_config unless a test counts the reads.
  using Load = std::function<Result<Config>(const std::filesystem::path& folder)>;

  SettingsReader();
  explicit SettingsReader(Load load);
  SettingsReader(const SettingsReader&) = delete;
  SettingsReader& operator=(const SettingsReader&) = delete;

  // The settings as the file holds them now.
  std::shared_ptr<const SettingsRead> read();

 private:
  Load load_;
  std::mutex lock_;
  std::shared_ptr<const SettingsRead> last_;
};

}  // namespace pelt::settings
