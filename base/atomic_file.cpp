#include "base/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/json_text.hpp"
#include "base/os_error.hpp"

namespace pelt::base {
namespace {

namespace fs = std::filesystem;

// The program's files are a few kilobytes at most. The cap keeps a stray
// device node or a huge file from stalling the UI thread, which loads them.
constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

// Names are drawn afresh while they collide; this bounds the search.
constexpr int kMaxNameAttempts = 65'536;
// Before this attempt the generator takes fresh system randomness, in case
// its state is shared with a process that draws the same names.
constexpr int kReseedAttempt = 3;

// The private mode of a file that only its owner reads.
constexpr mode_t kFileMode = 0600;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  ~FileDescriptor() { close(); }
  int get() const { return fd_; }
  void close() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace

Result<std::optional<std::string>> read_small_file(const fs::path& path) {
  return read_small_file(path, kMaxFileSize);
}

Result<std::optional<std::string>> read_small_file(const fs::path& path, std::size_t most) {
  // Non-blocking, so that a named pipe in the file's place reads as empty
  // instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT)
      return std::optional<std::string>{};
    return fail(base::os_error_text(errno));
  }
  FileDescriptor file(fd);
  std::string bytes;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return fail(base::os_error_text(errno));
    }
    if (count == 0)
      break;
    if (bytes.size() + static_cast<std::size_t>(count) > most) {
      return fail(base::os_error_text(EFBIG));
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return std::optional<std::string>{std::move(bytes)};
}

namespace {

bool is_folder(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates `folder` and its missing parents; an existing folder is fine.
Status create_folders(const fs::path& folder) {
  if (folder.empty())
    return {};
  if (::mkdir(folder.c_str(), 0777) == 0)
    return {};
  const int error = errno;
  if (error == ENOENT && folder.has_relative_path() && folder.parent_path() != folder) {
    if (auto parent = create_folders(folder.parent_path()); !parent)
      return parent;
    if (::mkdir(folder.c_str(), 0777) == 0 || is_folder(folder))
      return {};
    return fail(base::os_error_text(errno));
  }
  if (is_folder(folder))
    return {};
  return fail(base::os_error_text(error));
}

struct TempFile {
  FileDescriptor file;
  fs::path path;
};

Result<TempFile> create_temp_file(const fs::path& folder, NameRandom& random) {
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    if (attempt == kReseedAttempt)
      random.reseed();
    fs::path path = folder / temp_file_name(random);
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, kFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0)
      return TempFile{FileDescriptor(fd), std::move(path)};
    if (errno != EEXIST)
      return fail(base::os_error_text(errno));
  }
  return fail("too many temporary files exist at path " + base::json_quote(folder.string()));
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return fail(base::os_error_text(errno));
    }
    if (count == 0)
      return fail("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
}

Status sync(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR)
      return fail(base::os_error_text(errno));
  }
  return {};
}

// Write, flush, close: the temporary file holds the whole record on disk.
Status fill_temp_file(TempFile& temp, std::string_view bytes) {
  Status filled = write_all(temp.file.get(), bytes);
  if (filled)
    filled = sync(temp.file.get());
  temp.file.close();
  return filled;
}

// Makes the rename itself durable. By now the new record is in place for
// every reader, so a failure here is not reported: the store has happened,
// and calling it failed would make a caller restore a record it replaced.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  FileDescriptor directory(fd);
  (void)sync(directory.get());
}

}  // namespace

Status replace_file(const fs::path& folder, std::string_view name, std::string_view bytes) {
  SystemNameRandom random;
  return replace_file(folder, name, bytes, random);
}

Status replace_file(const fs::path& folder, std::string_view name, std::string_view bytes,
                    NameRandom& random) {
  if (auto created = create_folders(folder); !created)
    return created;
  auto temp = create_temp_file(folder, random);
  if (!temp)
    return fail(temp.error());

  Status stored = fill_temp_file(*temp, bytes);
  if (stored && ::rename(temp->path.c_str(), (folder / name).c_str()) != 0) {
    stored = fail("failed to persist temporary file: " + base::os_error_text(errno));
  }
  if (!stored) {
    ::unlink(temp->path.c_str());
    return stored;
  }
  sync_folder(folder);
  return {};
}

}  // namespace pelt::base
