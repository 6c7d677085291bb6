// Reading snapshot restore points back: extraction of a ".ckp" manifest's
// files into a folder, and verification of every object it names without
// writing anything.
//
// Every chunk is checked against its recorded length and digest (compared
// lowercased) and every file against its length and digest (compared as
// stored); a failure gives "backup data failed integrity check for {}" with
// the file's manifest path. A missing or unreadable object gives the
// object reader's error unchanged, and an unresolvable store "could not
// resolve snapshot object store". A file whose name this system cannot
// create (storage/safe_path.hpp) fails the extraction, naming the file,
// before anything is written.
//
// Files are rebuilt chunk by chunk, so memory stays bounded by a few chunks
// per worker whatever the file sizes; each file is written under its name
// with ".partial" appended and renamed over its target once it passed its
// checks, so a failing file leaves neither a half-written file nor a loss of
// the one it would have replaced. Files are processed in parallel; the error
// returned is the first one in manifest order. Readers take no lock:
// objects and manifests only appear by rename. Thread-safe.
#pragma once

#include <filesystem>

#include "base/cancel.hpp"
#include "base/progress.hpp"
#include "base/result.hpp"

namespace ck {

struct ExtractOptions {
  Progress* progress = nullptr;  // bytes rebuilt of the restore point's total
  unsigned worker_threads = 0;   // 0: one per core
  bool flush_to_disk = false;    // flush each extracted file before returning
  // Checked before every chunk; once set, no further file is started, the
  // file being rebuilt is removed, and the call fails with
  // "extraction was interrupted" (files finished before stay).
  const CancelFlag* cancel = nullptr;
};

inline constexpr const char* kExtractionInterrupted = "extraction was interrupted";

// Rebuilds the manifest's files under `destination`, creating folders as
// needed and replacing files of the same names.
[[nodiscard]] Status extract_snapshot(const std::filesystem::path& manifest_path,
                                      const std::filesystem::path& destination, const ExtractOptions& options = {});

// Reads and checks every object of the manifest, as extraction would.
[[nodiscard]] Status verify_snapshot(const std::filesystem::path& manifest_path, const ExtractOptions& options = {});

}  // namespace ck
