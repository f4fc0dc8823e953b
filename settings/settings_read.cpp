/*
 * Reads the settings file together with its site address test, and reuses the last outcome while
 * the file's stamp is unchanged. Each read takes the stamp, loads the record and then checks its
 * address, with a load error standing in for both results. The reader object keeps the last read
 * behind a mutex and hands it out as a shared pointer to const data, so callers can hold it after
 * a newer one replaces it.
 */
#include "settings/settings_read.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "settings/settings_file.hpp"
#include "settings/site_url.hpp"

namespace pelt::settings {
namespace {

namespace fs = std::filesystem;

// The seconds are widened before multiplying so the product is formed in 64 bits; 2 s and 5 ns
// give 2000000005.
std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

Result<url::Url> site_of(const Result<Config>& config) {
  if (!config)
    return fail(config.error());
  return check_site_url(config->url);
}

// The stamp goes first: a file that changes during the read then has a
// newer stamp than the one kept, and the next use reads it again.
SettingsRead read_with(const fs::path& folder, const SettingsReader::Load& load) {
  auto stamp = stamp_of(settings_path(folder));
  auto config = load(folder);
  auto site = site_of(config);
  return SettingsRead{folder, std::move(config), std::move(site), stamp};
}

}  // namespace

std::optional<FileStamp> stamp_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // A missing file gets the default stamp, which equals itself on the next look, so the default
    // record is reused until the file appears.
    if (errno == ENOENT)
      return FileStamp{};
    return std::nullopt;
  }
  return FileStamp{.exists = true,
                   .device = static_cast<std::uint64_t>(info.st_dev),
                   .inode = static_cast<std::uint64_t>(info.st_ino),
                   .size = static_cast<std::uint64_t>(info.st_size),
                   .modified_ns = nanoseconds(info.st_mtim),
                   .changed_ns = nanoseconds(info.st_ctim)};
}

SettingsRead read_settings(const fs::path& folder) {
  return read_with(folder, [](const fs::path& in) { return load_config(in); });
}

SettingsReader::SettingsReader()
    : SettingsReader([](const fs::path& folder) { return load_config(folder); }) {}

SettingsReader::SettingsReader(Load load) : load_(std::move(load)) {}

std::shared_ptr<const SettingsRead> SettingsReader::read() {
  auto folder = settings_folder();
  if (!folder) {
    // This failure is not stored in last_, so the next call tries the folder again.
    return std::make_shared<const SettingsRead>(
        SettingsRead{{}, fail(folder.error()), fail(folder.error()), std::nullopt});
  }
  std::lock_guard hold{lock_};
  // The kept stamp must be present before it is compared: two empty optionals are equal, and a
  // file that can't be examined would otherwise pass for unchanged.
  if (last_ && last_->stamp && last_->folder == *folder &&
      stamp_of(settings_path(*folder)) == last_->stamp) {
    return last_;
  }
  // Loading happens with the lock held, so threads that arrive meanwhile wait and can then share
  // this read.
  last_ = std::make_shared<const SettingsRead>(read_with(*folder, load_));
  return last_;
}

}  // namespace pelt::settings
