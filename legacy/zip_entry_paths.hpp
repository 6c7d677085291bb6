// Where each entry of a legacy ZIP backup lands inside the world folder:
// the one reading of an archive's layout that extraction, conversion and the
// catalogue's preview share.
//
// Each name is read as text (zip_name_text) and tidied and judged
// (safe_zip_path_components). Most people make a ZIP backup of a world by
// zipping the world folder itself from its parent, so every entry lies under
// one folder named after the world. When every entry lies under one top
// folder, that folder holds a file `level.dat`, and nothing lies at the top
// beside it, the top folder is the world folder: its name is dropped from
// every path, so the world is restored as a world and not as a folder
// inside one. Archives laid out any other way keep their paths as they are.
//
// Pure function of the archive's directory; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "storage/zip_reader.hpp"

namespace ck {

struct ZipEntryPath {
  std::string name;                 // the entry's name as text, for messages
  std::optional<std::string> path;  // `/`-separated below the world folder, "" for the folder itself; nothing: unsafe
};

// One element per entry, in archive order.
[[nodiscard]] std::vector<ZipEntryPath> zip_entry_paths(const ZipReader& zip);

}  // namespace ck
