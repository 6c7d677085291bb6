/*
 * Keeps off-site copies in an ordinary folder, such as one on another disk. Uploads and downloads
 * share copy_batch, which copies files on a thread pool; an upload writes under temporary names,
 * then flushes, renames and flushes the folders, while a download writes straight to the final
 * names. Listing, renaming and removing run on the calling thread. Transfers return a
 * TransferOutcome with the paths that succeeded and the first problem, so a batch may be done in
 * part. Paths are relative to the root.
 */
#include "offsite/folder_target.hpp"

#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include "offsite/offsite_layout.hpp"
#include "platform/canonical_path.hpp"
#include "platform/directory_reader.hpp"
#include "platform/durable.hpp"
#include "platform/file.hpp"
#include "platform/folder_listing.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"
#include "storage/task_pool.hpp"

namespace fs = std::filesystem;

namespace ck::offsite {
namespace {

// What a listing keeps: the files a target of ours may hold.
constexpr std::string_view kListedSuffixes[] = {".zip", ".ckp", ".partial", kWriteTestName};
// An upper bound: the pools take the smaller of this and the default thread count.
constexpr unsigned kCopyThreads = 8;

std::string text_of(const fs::path& path) {
  return path_to_lossy_utf8(path);
}

// Appends to the whole name, so a.zip becomes a.zip.partial in the same folder, where a rename
// does not have to cross file systems. The suffix is among those list() asks for, so leftovers of
// a broken upload show up there.
fs::path temporary_for(const fs::path& path) {
  fs::path temporary = path;
  temporary += ".partial";
  return temporary;
}

// A failed copy: whether it was the reading or the writing, and why.
struct CopyFailure {
  // Tells copy_batch how to word the error: a failed write goes through write_failure, which looks
  // at the free space, while a read error already carries its full text.
  bool writing = false;
  Error error;
};

// Reads `from` whole and writes it to `to` (created or emptied), starting
// its writeback; the times of `from` go along. Returns the bytes copied.
std::expected<std::uint64_t, CopyFailure> copy_bytes(const fs::path& from, const fs::path& to) {
  const auto reading = [&from](const Error& error) {
    return std::unexpected(CopyFailure{false, Error{fmt::format("cannot read {}: {}", text_of(from), error.message)}});
  };
  const auto writing = [](const Error& error) { return std::unexpected(CopyFailure{true, error}); };
  auto source = File::open(from, File::Mode::Read);
  if (!source) return reading(source.error());
  const auto size = source->size();
  if (!size) return reading(size.error());
  // The file is held in memory whole, so a pool of 8 threads may hold 8 files at once.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
  const auto got = source->read_full(bytes);
  if (!got) return reading(got.error());
  // Cut to the bytes really read, so that a file that shrank after size() does not gain zero bytes
  // at its end.
  bytes.resize(*got);
  auto destination = File::open(to, File::Mode::CreateTruncate);
  if (!destination) return writing(destination.error());
  if (auto written = destination->write_all(bytes); !written) return writing(written.error());
  destination->start_flush();
  if (auto closed = destination->close(); !closed) return writing(closed.error());
  std::error_code error;
  const auto modified = fs::last_write_time(from, error);
  // Set after the close, because writing would change the time again. A failure here is ignored
  // and the copy still counts.
  if (!error) fs::last_write_time(to, modified, error);  // a file system without times keeps its own
  return *got;
}

}  // namespace

FolderTarget::FolderTarget(fs::path root, std::string name) : root_(std::move(root)), name_(std::move(name)) {}

// Run before the operations that touch the root. Without it, create_folders could build the
// missing root on whatever disk holds the empty mount point, and an upload would land there.
Status FolderTarget::require_folder() const {
  std::error_code error;
  if (!fs::is_directory(root_, error)) {
    return fail("the folder {} is not there; is its disk connected?", text_of(root_));
  }
  return ok();
}

// Words a write error, naming a full disk where the free space suggests one. The margin is 64 KiB:
// with 1,000,000 bytes still to write, 1,050,000 available counts as full because it is below
// 1,065,536. `written_root` is the target's root for an upload and the destination folder for a
// download, so the message names the disk that ran out.
Error FolderTarget::write_failure(const fs::path& path, const Error& error, std::uint64_t still_needed,
                                  const fs::path& written_root) const {
  std::error_code space_error;
  const fs::space_info space = fs::space(written_root, space_error);
  if (!space_error && space.available < still_needed + 65536) {
    const std::string full = written_root == root_ ? name_ : text_of(written_root);
    return Error{fmt::format("{} is full: {} ({})", full, error.message, text_of(path))};
  }
  return Error{fmt::format("cannot write {}: {}", text_of(path), error.message)};
}

namespace {

// Whether `inner` is `outer` or lies below it, component by component.
bool within(const fs::path& inner, const fs::path& outer) {
  // Whole components are compared, so /data/backup2 is not within /data/backup. Empty components,
  // which a trailing slash produces, are passed over on both sides.
  auto it = inner.begin();
  for (const fs::path& component : outer) {
    if (component.empty()) continue;
    while (it != inner.end() && it->empty()) ++it;
    if (it == inner.end() || *it != component) return false;
    ++it;
  }
  return true;
}

}  // namespace

// Compares resolved paths, so that a link or a relative spelling does not hide an overlap.
Status FolderTarget::check_apart_from(const fs::path& backup_folder) const {
  const fs::path target = resolved_path(root_);
  const fs::path backups = resolved_path(backup_folder);
  const char* relation = nullptr;
  // Two equal paths are each within the other, so this case must be tested before the two
  // one-sided ones.
  if (within(target, backups) && within(backups, target)) {
    relation = "is";
  } else if (within(target, backups)) {
    relation = "lies inside";
  } else if (within(backups, target)) {
    relation = "holds";
  }
  if (relation == nullptr) return ok();
  return fail("the off-site folder {} {} the backup folder {}; choose a folder of its own, best on another disk",
              text_of(root_), relation, text_of(backup_folder));
}

// Tries a real write and a real removal of a small file, which shows more than permission bits do.
// A probe that cannot be removed is a failure as well, since remove() needs that right.
Status FolderTarget::check_writable(const StopFlag*) {
  CK_TRY(require_folder());
  const fs::path probe = below(root_, kWriteTestName);
  static constexpr std::uint8_t kProbe[] = {'c', 'k'};
  if (auto written = write_file_synced(probe, kProbe); !written) {
    remove_path_quietly(probe);
    return std::unexpected(write_failure(probe, written.error(), sizeof kProbe, root_));
  }
  if (auto removed = remove_path(probe); !removed) {
    return fail("cannot remove {}: {}", text_of(probe), removed.error().message);
  }
  return ok();
}

// Walks the tree with an explicit stack, so deep nesting uses no call stack. Each folder is read
// twice: once for its subfolders and once through list_files for files with the listed suffixes.
// The result is not sorted, and an error in one folder fails the whole listing instead of
// returning a part of it.
Result<std::vector<TargetFile>> FolderTarget::list(const StopFlag* stop) {
  CK_TRY(require_folder());
  std::vector<TargetFile> files;
  // Each folder travels with its path relative to the root, joined with "/" on every platform:
  // folder b inside a gets the prefix a/b, and its file c.zip is listed as a/b/c.zip.
  std::vector<std::pair<fs::path, std::string>> folders{{root_, std::string()}};
  while (!folders.empty()) {
    CK_TRY(check_stop(stop));
    auto [folder, prefix] = std::move(folders.back());
    folders.pop_back();
    auto reader = DirectoryReader::open(folder);
    if (!reader) return fail("list {}: {}", text_of(folder), reader.error().message);
    while (true) {
      auto entry = reader->next();
      if (!entry) return fail("list {}: {}", text_of(folder), entry.error().message);
      if (!*entry) break;
      if ((*entry)->kind != EntryKind::Directory)
        continue;  // files come from the listing below; links are not followed
      auto name = path_to_utf8((*entry)->name);
      // A name that has no UTF-8 form cannot be given as a target path, so the folder is skipped
      // with everything below it.
      if (!name) continue;
      folders.emplace_back(folder / (*entry)->name, prefix.empty() ? *name : prefix + "/" + *name);
    }
    auto listed = list_files(folder, kListedSuffixes);
    if (!listed) return fail("list {}: {}", text_of(folder), listed.error().message);
    for (const ListedFile& file : *listed) {
      auto name = path_to_utf8(file.name);
      if (!name) continue;
      TargetFile found;
      found.path = prefix.empty() ? *name : prefix + "/" + *name;
      found.size = file.size;
      if (file.modified) {
        // Whole seconds since the Unix epoch; the file clock may count from another epoch, hence
        // the conversion.
        found.modified = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::file_clock::to_sys(*file.modified).time_since_epoch())
                             .count();
      }
      files.push_back(std::move(found));
    }
  }
  return files;
}

// Copies `paths` from one root to the other. The first stage copies the bytes; with `publish` a
// second stage gives the finished files their names. The first problem keeps waiting copies from
// starting, but files already copied are still published and reported as done.
TransferOutcome FolderTarget::copy_batch(const fs::path& from_root, const fs::path& to_root,
                                         std::span<const std::string> paths, bool publish, std::string_view stage,
                                         Progress* progress, const StopFlag* stop) {
  struct Copy {
    std::string path;
    fs::path from;
    fs::path to;
    fs::path temporary;
    std::uint64_t size = 0;
    bool copied = false;
  };
  std::vector<Copy> copies;
  std::uint64_t total = 0;
  for (const std::string& path : paths) {
    Copy copy{path, below(from_root, path), below(to_root, path), {}, 0, false};
    // Without `publish` both paths are the same, so the cleanup after a failed copy removes the
    // file under its final name.
    copy.temporary = publish ? temporary_for(copy.to) : copy.to;
    std::error_code error;
    copy.size = fs::file_size(copy.from, error);
    // A size that cannot be read is left out of the total; the copy of that file then reports its
    // own error.
    if (!error) total += copy.size;
    copies.push_back(std::move(copy));
  }

  TransferOutcome outcome;
  std::mutex mutex;
  std::atomic<std::uint64_t> done_bytes{0};
  std::set<fs::path> made_folders;
  {
    // The pool lives only in this block. The code after it reads `outcome` without the mutex and
    // so relies on the tasks having ended with the pool.
    TaskPool pool(std::min(kCopyThreads, TaskPool::default_thread_count()));
    for (Copy& copy : copies) {
      pool.submit([&, this] {
        {
          const std::lock_guard lock(mutex);
          // Checked as each task starts, so after a failure or a stop the queued files are skipped
          // while copies in progress run to their end.
          if (outcome.problem || stop_requested(stop)) return;
        }
        const fs::path folder = copy.to.parent_path();
        Status made = ok();
        {
          const std::lock_guard lock(mutex);
          // insert() reports true only for the first task that needs the folder, so it is created
          // once. This happens under the mutex, so that a second task does not start writing
          // before the folder exists.
          if (made_folders.insert(folder).second) made = create_folders(folder);
        }
        auto copied = made
                          ? copy_bytes(copy.from, copy.temporary)
                          : std::expected<std::uint64_t, CopyFailure>(std::unexpected(CopyFailure{true, made.error()}));
        const std::lock_guard lock(mutex);
        if (!copied) {
          remove_path_quietly(copy.temporary);
          if (!outcome.problem) {
            // The space still needed is what remains of the batch: of 500 MB with 200 MB done, 300
            // MB.
            outcome.problem = copied.error().writing ? write_failure(copy.temporary, copied.error().error,
                                                                     total - done_bytes.load(), to_root)
                                                     : copied.error().error;
          }
          return;
        }
        copy.copied = true;
        done_bytes += *copied;
        // Called with the mutex held, so the reported byte count does not go backwards when
        // several copies end together.
        if (progress != nullptr) progress->update(stage, done_bytes.load(), total);
      });
    }
  }
  if (!outcome.problem && stop_requested(stop)) outcome.problem = Error{std::string(kStoppedMessage)};

  // The bytes reach the disk before the names do, and the names before
  // anything may refer to them: each file flushed and renamed, then each
  // folder that received one flushed, all on several threads (their
  // writeback began as each was written, so the flushes overlap).
  std::set<fs::path> folders;
  if (publish) {
    {
      TaskPool pool(std::min(kCopyThreads, TaskPool::default_thread_count()));
      for (Copy& copy : copies) {
        if (!copy.copied) continue;
        pool.submit([&] {
          Status kept = sync_file_data(copy.temporary);
          if (kept) kept = rename_path(copy.temporary, copy.to);
          if (kept) return;
          remove_path_quietly(copy.temporary);
          const std::lock_guard lock(mutex);
          // Takes the file out of the folder flushes and of `done` below, since it never got its
          // name.
          copy.copied = false;
          if (!outcome.problem) outcome.problem = write_failure(copy.temporary, kept.error(), 0, to_root);
        });
      }
    }
    for (const Copy& copy : copies) {
      if (copy.copied) folders.insert(copy.to.parent_path());
    }
    for (const fs::path& folder : made_folders) {
      // The entry of a new folder lives in its parent: for a file in root/a/b, b is flushed for
      // the file's name and a for the name of b. Folders that existed before are included too, at
      // the cost of a flush.
      if (folder.has_parent_path()) folders.insert(folder.parent_path());
    }
    std::optional<Error> unflushed;
    {
      TaskPool pool(std::min(kCopyThreads, TaskPool::default_thread_count()));
      for (const fs::path& folder : folders) {
        pool.submit([&, folder] {
          if (auto synced = sync_directory(folder); !synced) {
            const std::lock_guard lock(mutex);
            if (!unflushed)
              unflushed = Error{fmt::format("cannot flush {}: {}", text_of(folder), synced.error().message)};
          }
        });
      }
    }
    if (unflushed) {
      // Replaces an earlier problem and leaves `done` empty, because it is not known which names
      // would survive a power loss.
      outcome.problem = unflushed;
      return outcome;  // nothing counts as sent before its name is on disk
    }
  }
  // Filled after the threads are done, so `done` keeps the order of `paths` whichever copy ended
  // first. It can hold entries next to a problem.
  for (const Copy& copy : copies) {
    if (copy.copied) outcome.done.push_back(copy.path);
  }
  return outcome;
}

TransferOutcome FolderTarget::send(const fs::path& source, std::span<const OutgoingFile> files, Progress* progress,
                                   const StopFlag* stop) {
  if (auto there = require_folder(); !there) return TransferOutcome{{}, there.error()};
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const OutgoingFile& file : files) paths.push_back(file.path);
  return copy_batch(source, root_, paths, /*publish=*/true, "upload", progress, stop);
}

TransferOutcome FolderTarget::send_whole(const fs::path& source, std::span<const OutgoingFile> files,
                                         Progress* progress, const StopFlag* stop) {
  // Every file of a folder target takes its name only when complete.
  return send(source, files, progress, stop);
}

// Works through the moves in the order given and ends at the first failure, so earlier moves stay
// done. `done` lists the old names, not the new ones.
TransferOutcome FolderTarget::rename(std::span<const std::pair<std::string, std::string>> moves, const StopFlag* stop) {
  TransferOutcome outcome;
  if (auto there = require_folder(); !there) return TransferOutcome{{}, there.error()};
  for (const auto& [from, to] : moves) {
    if (stop_requested(stop)) {
      outcome.problem = Error{std::string(kStoppedMessage)};
      break;
    }
    const fs::path destination = below(root_, to);
    // The new name may lie in a folder that does not exist yet, and a rename does not create one.
    Status moved = create_folders(destination.parent_path());
    if (moved) moved = rename_durably(below(root_, from), destination);
    if (!moved) {
      outcome.problem = Error{fmt::format("cannot rename {}: {}", text_of(below(root_, from)), moved.error().message)};
      break;
    }
    outcome.done.push_back(from);
  }
  return outcome;
}

// Ends at the first failure or stop; what was removed until then stays removed and is listed in
// `done`.
TransferOutcome FolderTarget::remove(std::span<const std::string> paths, const StopFlag* stop) {
  TransferOutcome outcome;
  if (auto there = require_folder(); !there) return TransferOutcome{{}, there.error()};
  std::set<fs::path> folders;
  for (const std::string& path : paths) {
    if (stop_requested(stop)) {
      outcome.problem = Error{std::string(kStoppedMessage)};
      break;
    }
    const fs::path file = below(root_, path);
    if (auto removed = remove_path(file); !removed) {
      outcome.problem = Error{fmt::format("cannot remove {}: {}", text_of(file), removed.error().message)};
      break;
    }
    folders.insert(file.parent_path());
    outcome.done.push_back(path);
  }
  // Runs after an early end as well, once for each folder that lost a file. A failed flush does
  // not change the outcome: at worst a removed file is there again after a power loss.
  for (const fs::path& folder : folders) (void)sync_directory(folder);
  return outcome;
}

TransferOutcome FolderTarget::fetch(std::span<const std::string> paths, const fs::path& destination, Progress* progress,
                                    const StopFlag* stop) {
  // Here the root is the source. A missing disk is reported once, instead of as a read error on
  // the first file.
  if (auto there = require_folder(); !there) return TransferOutcome{{}, there.error()};
  // The caller flushes what it keeps of a download.
  return copy_batch(root_, destination, paths, /*publish=*/false, "download", progress, stop);
}

}  // namespace ck::offsite
