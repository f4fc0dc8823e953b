#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>

namespace pelt::base {

// How old a temporary file of replace_file must be before a start takes it
// for a leftover. A store keeps its file for the moment of one write and
// flush; another process writing the same folder right now (a second
// session sharing the home folder) holds one far younger than this.
inline constexpr std::chrono::seconds kLeftoverTempAge{60};

// Removes from `folder` (not below it) what an interrupted replace_file
// leaves behind: regular files of the current user named as temp_file_name
// names them, last changed at least `min_age` before `now`. Links, folders
// and every other name are left alone. Answers how many files went; a
// folder that cannot be read removes nothing.
std::size_t remove_leftover_temp_files(const std::filesystem::path& folder,
                                       std::chrono::system_clock::time_point now,
                                       std::chrono::system_clock::duration min_age);
std::size_t remove_leftover_temp_files(const std::filesystem::path& folder);

}  // namespace pelt::base
