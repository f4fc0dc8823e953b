#include "base/folders.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_home.hpp"

namespace pelt::base {
namespace {

namespace fs = std::filesystem;

// A folder of PATH as a user's machine has them: the installed program, a
// link to it, another program of the same name, a file that cannot run.
class OnPath : public ::testing::Test {
 protected:
  OnPath() {
    for (const char* folder : {"bin", "links", "other", "plain"})
      fs::create_directories(root.path() / folder);
    program = make(root.path() / "bin" / "pelt", fs::perms::owner_all);
    fs::create_symlink(program, root.path() / "links" / "pelt");
    make(root.path() / "other" / "pelt", fs::perms::owner_all);
    make(root.path() / "plain" / "pelt", fs::perms::owner_read);
  }

  static fs::path make(const fs::path& file, fs::perms perms) {
    std::ofstream{file} << "#!/bin/sh\n";
    fs::permissions(file, perms);
    return file;
  }

  std::string folders(std::initializer_list<const char*> names) {
    std::string text;
    for (const char* name : names)
      text += (text.empty() ? "" : ":") + (*name ? (root.path() / name).string() : std::string{});
    return text;
  }

  testing::TempFolder root;
  fs::path program;
};

TEST_F(OnPath, OnlyTheFirstRunnablePeltAlongThePathCounts) {
  struct Case {
    std::initializer_list<const char*> path;
    bool found;
  };
  const Case cases[] = {
      {{"bin"}, true},           {{"links"}, true},  // a link to the program is the program
      {{"other", "bin"}, false},                     // the shell would start the other one
      {{"plain", "bin"}, true},                      // a file that cannot run is passed over
      {{"", "bin"}, true},                           // so is the working folder's entry
      {{"other"}, false},        {{}, false},
  };
  for (const auto& c : cases) {
    testing::ScopedVariable path{"PATH", folders(c.path)};
    EXPECT_EQ(on_path_as("pelt", program), c.found) << folders(c.path);
  }
}

}  // namespace
}  // namespace pelt::base
