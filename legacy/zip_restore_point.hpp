// Legacy ZIP backups as restore points: extraction into a folder and a
// check of every entry, without a lock (a ZIP is never rewritten in place).
//
// Entries are taken in index order, each at its place in the world folder
// (legacy/zip_entry_paths.hpp: a world folder zipped with its own folder on
// top restores as the world). A name that is not a safe enclosed path
// (legacy/safe_zip_path.hpp) fails with "backup contains an unsafe file
// path: {}" (the entry's name), and one this system cannot create with
// "cannot restore {}: ...", before anything of that entry is written. The reader checks every entry's
// CRC-32 and size; its errors, and the system's, pass through unchanged.
// Safe from any thread; distinct calls share nothing.
#pragma once

#include <filesystem>

#include "base/cancel.hpp"
#include "base/progress.hpp"
#include "base/result.hpp"

namespace ck {

// Directory entries create folders; file entries create their parent folders
// and stream into a temporary file beside their target, which replaces the
// target once the entry passed its checks: a damaged entry leaves neither a
// damaged file nor a lost one behind. Files written before a failure stay.
// `progress`, when given, hears the bytes read of the entries' total. A set
// `cancel` stops the extraction at the next entry or block of data; the
// entry being written is removed and the call fails with
// kExtractionInterrupted (storage/extract_snapshot.hpp).
[[nodiscard]] Status extract_zip_backup(const std::filesystem::path& zip_path, const std::filesystem::path& destination,
                                        Progress* progress = nullptr, const CancelFlag* cancel = nullptr);

// Judges every name and reads every entry, checking its CRC-32 and size.
[[nodiscard]] Status verify_zip_backup(const std::filesystem::path& zip_path, Progress* progress = nullptr);

// Whether the entry stands for a folder: its name ends in `/`, or, as some
// old writers stored folders, it is empty and its name ends in `\`.
struct ZipEntry;
[[nodiscard]] bool is_folder_entry(const ZipEntry& entry);

}  // namespace ck
