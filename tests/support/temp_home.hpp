#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/folders.hpp"

// Folders and environment for tests that touch the file system. Unit tests run one process per
// test under CTest but all in one process when the binary is run by hand, so nothing here may
// outlive the test that made it.
namespace pelt::testing {

// A fresh private folder for one test, removed with everything in it.
class TempFolder {
 public:
  explicit TempFolder(const std::filesystem::path& base = base::temp_folder()) {
    std::string pattern = (base / "pelt-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr)
      path_ = pattern;
  }
  ~TempFolder() {
    if (path_.empty())
      return;
    std::error_code ignored;
    // Tests may leave read-only files and folders behind; make everything removable first.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// One environment variable set for the holder's lifetime; the previous value, or its absence,
// comes back at the end.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* previous = getenv(name))
      previous_ = previous;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (previous_)
      setenv(name_, previous_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// A private home for one test: the settings, data and temporary folders the program finds
// through HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR all lie inside one TempFolder. Only
// the temporary folder exists from the start, as on a real system; the program makes the
// others when it stores something, and tests look at whether it did.
class TempHome {
 public:
  TempHome()
      : home_{"HOME", (folder_.path() / "home").string()},
        config_{"XDG_CONFIG_HOME", config().string()},
        data_{"XDG_DATA_HOME", data().string()},
        temp_{"TMPDIR", temp().string()} {
    std::filesystem::create_directory(temp());
  }

  const std::filesystem::path& path() const { return folder_.path(); }
  std::filesystem::path config() const { return path() / "config"; }
  std::filesystem::path data() const { return path() / "data"; }
  std::filesystem::path temp() const { return path() / "tmp"; }

 private:
  TempFolder folder_;
  ScopedVariable home_, config_, data_, temp_;
};

}  // namespace pelt::testing
