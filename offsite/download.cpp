/*
 * Copies chosen restore points from an off-site target into the backup folder, together with the
 * objects they use. Data passes through a staging folder: manifests come first, their chunks give
 * a map of wanted objects, and the missing objects are fetched and verified on a thread pool. Only
 * then is the backup lock taken and the staged files renamed into place, objects before manifests.
 * The `checked` flag of each wanted object links the stages, since it decides at the end which
 * manifests may be kept.
 */
#include "offsite/download.hpp"

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <set>

#include "base/hex.hpp"
#include "offsite/local_manifests.hpp"
#include "offsite/offsite_layout.hpp"
#include "offsite/staging.hpp"
#include "platform/durable.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"
#include "storage/backup_lock.hpp"
#include "storage/manifest.hpp"
#include "storage/object_store.hpp"
#include "storage/task_pool.hpp"

namespace fs = std::filesystem;

namespace ck::offsite {
namespace {

// One object that some candidate needs, stored in a map under its path relative to the backup
// folder. `checked` becomes true when the object is already local or its staged copy passes
// verification, and false again if that copy cannot be moved into the store.
struct WantedObject {
  std::string digest;
  std::uint64_t length = 0;
  bool checked = false;
};

struct Candidate {
  std::string relative;
  std::vector<std::string> objects;  // relative paths it uses
  bool fetched_whole = true;         // every object it needs arrived and passed
};

// Looks at the entry itself and does not follow a link, so a link whose target is gone still
// counts as something there.
bool something_at(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

DownloadReport download_manifests(const fs::path& backup_folder, OffsiteTarget& target,
                                  const std::vector<std::string>& manifests, const DownloadOptions& options) {
  DownloadReport report;
  // Logs a problem and adds it to the report without ending the download. The pool tasks below
  // call it too, and do so under their mutex because the report's vector is shared.
  const auto problem = [&report, &options](std::string message) {
    if (options.log != nullptr) options.log->log(message);
    report.problems.push_back(Error{std::move(message)});
  };
  if (auto apart = target.check_apart_from(backup_folder); !apart) {
    problem(apart.error().message);
    return report;
  }
  Staging staging(backup_folder, "download");

  // The manifests, read before anything of them is fetched.
  std::vector<std::string> wanted_manifests;
  for (const std::string& relative : manifests) {
    if (classify_target_file(relative) != TargetFileKind::Manifest) {
      problem(fmt::format("{} is not a restore point of {}", relative, target.name()));
      continue;
    }
    wanted_manifests.push_back(relative);
  }
  // A batch can succeed in part, so `done` decides for each manifest and the batch's one problem
  // serves as the reason for those that did not arrive.
  const TransferOutcome fetched_manifests = target.fetch(wanted_manifests, staging.folder(), nullptr, options.stop);
  const std::set<std::string> arrived(fetched_manifests.done.begin(), fetched_manifests.done.end());
  std::vector<Candidate> candidates;
  std::map<std::string, WantedObject> wanted;
  for (const std::string& relative : wanted_manifests) {
    if (!arrived.contains(relative)) {
      problem(fmt::format("{}: could not be fetched from {}: {}", relative, target.name(),
                          fetched_manifests.problem ? fetched_manifests.problem->message : "not there"));
      continue;
    }
    const fs::path staged = below(staging.folder(), relative);
    auto read = read_manifest(staged);
    if (!read) {
      problem(fmt::format("{} on {}: {}", relative, target.name(), read.error().message));
      continue;
    }
    const fs::path local = below(backup_folder, relative);
    // A manifest that is already here is not replaced. Equal hashes count it as present; a hash
    // that cannot be computed on either side is treated like a difference.
    if (something_at(local)) {
      const auto here = file_sha256(local);
      const auto there = file_sha256(staged);
      if (here && there && *here == *there) {
        ++report.manifests_present;
      } else {
        problem(fmt::format("a different restore point {} is already in the backup folder", path_to_lossy_utf8(local)));
      }
      continue;
    }
    const auto store = store_relative_for(relative, read->store_scope);
    if (!store) {
      problem(fmt::format("{}: could not resolve snapshot object store", relative));
      continue;
    }
    Candidate candidate{relative, {}, true};
    for (const SnapshotFile& file : read->files) {
      for (const SnapshotChunk& chunk : file.chunks) {
        // One letter case for the digest, so that two spellings of the same hash give one path and
        // one map entry.
        const std::string digest = ascii_lowercase(chunk.sha256);
        std::string path = object_relative(*store, digest);
        // Objects shared between manifests are fetched once: if two manifests use 10 chunks each
        // and share 8, `wanted` holds 12 entries while each candidate still lists its own 10.
        if (!wanted.contains(path)) wanted.emplace(path, WantedObject{digest, chunk.length, false});
        candidate.objects.push_back(std::move(path));
      }
    }
    candidates.push_back(std::move(candidate));
  }

  // The objects the local store lacks, fetched in one batch and checked.
  std::vector<std::string> fetch;
  for (auto& [path, object] : wanted) {
    if (something_at(below(backup_folder, path))) {
      object.checked = true;  // the local store's own, checked on every use
    } else {
      fetch.push_back(path);
    }
  }
  std::set<std::string> to_keep;
  if (!fetch.empty()) {
    const TransferOutcome fetched = target.fetch(fetch, staging.folder(), options.progress, options.stop);
    // A failed batch does not end the work: the objects that did arrive are still verified and can
    // be kept.
    if (fetched.problem) problem(fetched.problem->message);
    std::mutex mutex;
    TaskPool pool;
    for (const std::string& path : fetched.done) {
      // `path` is captured by value because the loop variable is gone by the time a task runs.
      // Hashing happens outside the mutex so that the checks overlap; the map gains no entries
      // meanwhile, and the mutex covers the flag, `to_keep` and the report.
      pool.submit([&, path] {
        WantedObject& object = wanted.at(path);
        const Status verified = verify_object(below(staging.folder(), path), object.digest, object.length);
        const std::lock_guard lock(mutex);
        if (verified) {
          object.checked = true;
          to_keep.insert(path);
        } else {
          problem(fmt::format("{} on {}: {}", path, target.name(), verified.error().message));
        }
      });
    }
    // `to_keep` and the `checked` flags are read without the mutex from here on, so the tasks must
    // have finished.
    pool.wait_idle();
  }

  // Candidates without new objects still go on, since their objects may all be local already and
  // only the manifest is missing.
  if (to_keep.empty() && candidates.empty()) return report;
  // Taken after the transfer and the checks, so the lock is not held while the network or disk of
  // the target is slow. It is held until the function returns.
  auto lock = BackupLock::acquire(backup_folder, options.log, options.stop);
  if (!lock) {
    problem(lock.error().message);
    return report;
  }
  // The objects, flushed before their names and their names before any
  // manifest names them.
  std::set<fs::path> folders;
  for (const std::string& path : to_keep) {
    const fs::path staged = below(staging.folder(), path);
    const fs::path local = below(backup_folder, path);
    if (something_at(local)) continue;  // a backup wrote it meanwhile
    // Flushed before the rename; otherwise a power loss could leave the final name on a file whose
    // bytes never reached the disk.
    Status kept = sync_file_data(staged);
    if (kept) kept = create_folders(local.parent_path());
    if (kept) kept = rename_path(staged, local);
    if (!kept) {
      // Makes the loop over the candidates below refuse the manifests that use this object.
      wanted.at(path).checked = false;
      problem(fmt::format("cannot keep {}: {}", path_to_lossy_utf8(local), kept.error().message));
      continue;
    }
    folders.insert(local.parent_path());
    // A folder that was just created is itself an entry in its parent, so both are flushed: for an
    // object at a/b/c these are a/b and a. The set keeps a folder shared by many objects to one
    // flush.
    folders.insert(local.parent_path().parent_path());
    ++report.objects;
    std::error_code error;
    report.bytes += fs::file_size(local, error);
  }
  for (const fs::path& folder : folders) {
    if (auto synced = sync_directory(folder); !synced) {
      problem(fmt::format("cannot flush {}: {}", path_to_lossy_utf8(folder), synced.error().message));
      // Returning here keeps manifests from being placed while the names of their objects may not
      // be on disk.
      return report;
    }
  }
  for (const Candidate& candidate : candidates) {
    // Finds the first object that is neither local nor verified. at() finds an entry for each
    // path, since a path joins a candidate only after it is in `wanted`.
    const auto lacking = std::find_if(candidate.objects.begin(), candidate.objects.end(),
                                      [&wanted](const std::string& path) { return !wanted.at(path).checked; });
    if (lacking != candidate.objects.end()) {
      problem(fmt::format("{} was not restored from {}: its object {} could not be fetched and checked",
                          candidate.relative, target.name(), *lacking));
      continue;
    }
    const fs::path staged = below(staging.folder(), candidate.relative);
    const fs::path local = below(backup_folder, candidate.relative);
    Status kept = sync_file_data(staged);
    if (kept) kept = create_folders(local.parent_path());
    // The earlier look at this name was made without the lock, so it is repeated before the
    // rename, which could otherwise replace a manifest written since.
    if (kept && something_at(local)) kept = fail("a restore point of that name appeared meanwhile");
    if (kept) kept = rename_durably(staged, local);
    if (!kept) {
      problem(fmt::format("cannot keep {}: {}", path_to_lossy_utf8(local), kept.error().message));
      continue;
    }
    report.manifests.push_back(local);
  }
  return report;
}

Result<fs::path> download_restore_point(const fs::path& backup_folder, OffsiteTarget& target,
                                        const std::string& manifest, const DownloadOptions& options) {
  DownloadReport report = download_manifests(backup_folder, target, {manifest}, options);
  // With a single manifest asked for, the first problem is returned as the reason, even if others
  // followed it.
  if (!report.problems.empty()) return std::unexpected(report.problems.front());
  if (report.manifests.empty() && report.manifests_present == 0) {
    return fail("{} was not restored from {}", manifest, target.name());
  }
  return below(backup_folder, manifest);
}

Result<DownloadReport> pull_all(const fs::path& backup_folder, OffsiteTarget& target, const DownloadOptions& options) {
  // download_manifests makes this check too, but here it comes before the listing and its failure
  // is returned as an error, not as a problem inside a report.
  CK_TRY(target.check_apart_from(backup_folder));
  const std::vector<TargetFile> files = CK_TRY(target.list(options.stop));
  // Those already here are fetched too: one of the same name with other
  // bytes is said, not passed over.
  std::vector<std::string> manifests;
  for (const TargetFile& file : files) {
    if (classify_target_file(file.path) == TargetFileKind::Manifest) manifests.push_back(file.path);
  }
  return download_manifests(backup_folder, target, manifests, options);
}

}  // namespace ck::offsite
