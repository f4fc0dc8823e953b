#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/temp_name.hpp"

namespace pelt::base {

// The bytes of one of the program's own small files; no value when it does
// not exist. A file over 16 MiB, or anything that cannot be read, is an
// error with the system's text. A named pipe in the file's place reads as
// empty instead of waiting for a writer.
Result<std::optional<std::string>> read_small_file(const std::filesystem::path& path);
// The same with a limit of `most` bytes: a longer file is an error after
// `most` bytes have been read, never read whole.
Result<std::optional<std::string>> read_small_file(const std::filesystem::path& path,
                                                   std::size_t most);

// Replaces `folder`/`name` with `bytes`, atomically: they go to a new
// temporary file in the same folder (created with its parents if missing,
// readable by the owner only), are flushed to disk and renamed over the old
// file, so a reader (or a crash) sees the old or the new content, never a
// part of one. On failure the old file is untouched and the temporary file
// removed.
Status replace_file(const std::filesystem::path& folder, std::string_view name,
                    std::string_view bytes);
Status replace_file(const std::filesystem::path& folder, std::string_view name,
                    std::string_view bytes, NameRandom& random);

}  // namespace pelt::base
