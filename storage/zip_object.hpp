// The object archive: a ZIP archive that holds one chunk as its single entry
// "data", written and read entirely in memory (the object store does the
// file work).
//
// The writer's bytes are fixed by the chunk: entry "data", Deflate level 6,
// modified 1980-01-01 00:00:00, made by MS-DOS with no attributes, no extra
// fields, no data descriptor, no encryption, no archive comment. Any standard
// ZIP reader accepts them.
//
// The reader takes any ZIP archive in memory and returns the content of its
// "data" entry, checked against the recorded size and CRC-32.
//
// Both functions are thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace ck {

inline constexpr std::string_view kObjectEntryName = "data";

// The whole object archive for `data`. Contents of 4 GiB or more (which
// would need ZIP64) are refused; chunks are far smaller.
[[nodiscard]] Result<std::vector<std::uint8_t>> build_object_archive(std::span<const std::uint8_t> data);

// The content of the archive's "data" entry. When the archive has exactly one
// entry, that entry's name is compared with "data"; otherwise "data" is looked
// up by name. Messages: "file not found" when there is no such entry;
// otherwise "ZIP archive {archive_name}: ..." naming what is wrong (damaged
// end records or central directory, a local header that disagrees, an
// unsupported method, encryption, a damaged Deflate stream, or content whose
// size or CRC-32 differs from the record). `archive_name` is only used in
// messages and may be empty.
[[nodiscard]] Result<std::vector<std::uint8_t>> read_object_archive_bytes(std::span<const std::uint8_t> archive,
                                                                          std::string_view archive_name = {});

}  // namespace ck
