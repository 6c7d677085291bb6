#include "offsite/sync.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/hex.hpp"
#include "offsite/local_manifests.hpp"
#include "offsite/offsite_layout.hpp"
#include "offsite/offsite_state.hpp"
#include "offsite/staging.hpp"
#include "offsite/sync_lock.hpp"
#include "platform/local_time.hpp"
#include "platform/path_text.hpp"
#include "storage/manifest.hpp"
#include "storage/object_store.hpp"
#include "storage/task_pool.hpp"

namespace fs = std::filesystem;

namespace ck::offsite {
namespace {

std::int64_t system_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// An object a manifest to be sent needs.
struct NeededObject {
  fs::path local;
  std::string digest;
  std::uint64_t length = 0;  // of the chunk
  std::uint64_t size = 0;    // of the object file
};

struct Pass {
  const fs::path& backup_folder;
  OffsiteTarget& target;
  const SyncOptions& options;
  std::int64_t now = 0;
  OffsiteState state;
  SyncReport report;
  bool target_uncertain = false;  // a transfer did not end cleanly

  void note(const Error& error) {
    if (!report.problem) report.problem = error;
    if (options.log != nullptr) options.log->log(error.message);
  }
  void note_transfer(const TransferOutcome& outcome) {
    if (outcome.problem) {
      target_uncertain = true;
      note(*outcome.problem);
    }
  }
  void log(const std::string& line) const {
    if (options.log != nullptr) options.log->log(line);
  }
};

// The SHA-256 of off-site manifests that have local namesakes but no known
// digest (a fresh listing): fetched once and hashed.
void learn_offsite_digests(Pass& pass, const std::vector<LocalManifestFile>& local) {
  std::vector<std::string> unknown;
  for (const LocalManifestFile& manifest : local) {
    const auto found = pass.state.manifests.find(manifest.relative);
    if (found != pass.state.manifests.end() && found->second.sha256.empty()) unknown.push_back(manifest.relative);
  }
  if (unknown.empty()) return;
  Staging staging(pass.backup_folder, "compare");
  const TransferOutcome fetched = pass.target.fetch(unknown, staging.folder(), nullptr, pass.options.stop);
  pass.note_transfer(fetched);
  for (const std::string& path : fetched.done) {
    const auto digest = file_sha256(below(staging.folder(), path));
    if (!digest) continue;
    // A manifest cut short in an earlier upload is no restore point: it is
    // replaced, not kept.
    auto& record = pass.state.manifests[path];
    record.sha256 = read_manifest(below(staging.folder(), path)) ? *digest : std::string("damaged");
  }
}

// Reads the manifests to send and collects the objects they need; a manifest
// that cannot be read is reported and left out.
std::map<std::string, std::vector<std::string>> objects_of(Pass& pass,
                                                           const std::vector<const LocalManifestFile*>& send,
                                                           std::map<std::string, NeededObject>& needed) {
  std::map<std::string, std::vector<std::string>> uses;
  for (const LocalManifestFile* manifest : send) {
    auto read = read_manifest(manifest->path);
    if (!read) {
      pass.note(Error{fmt::format("{}: {}", path_to_lossy_utf8(manifest->path), read.error().message)});
      continue;
    }
    const auto store = store_relative_for(manifest->relative, read->store_scope);
    if (!store) {
      pass.note(Error{fmt::format("{}: could not resolve snapshot object store", path_to_lossy_utf8(manifest->path))});
      continue;
    }
    std::vector<std::string>& objects = uses[manifest->relative];
    for (const SnapshotFile& file : read->files) {
      for (const SnapshotChunk& chunk : file.chunks) {
        const std::string digest = ascii_lowercase(chunk.sha256);
        std::string path = object_relative(*store, digest);
        if (!needed.contains(path)) {
          needed.emplace(path, NeededObject{below(pass.backup_folder, path), digest, chunk.length, 0});
        }
        objects.push_back(std::move(path));
      }
    }
    std::sort(objects.begin(), objects.end());
    objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
  }
  return uses;
}

// Checks the objects about to go; returns the paths of those that passed.
std::set<std::string> check_local_objects(Pass& pass, std::map<std::string, NeededObject>& needed,
                                          const std::vector<std::string>& missing) {
  std::set<std::string> good;
  std::mutex mutex;
  {
    TaskPool pool(0, pass.options.priority);
    for (const std::string& path : missing) {
      pool.submit([&, path] {
        if (stop_requested(pass.options.stop)) return;
        const NeededObject& object = needed.at(path);
        const Status verified = verify_object(object.local, object.digest, object.length);
        const std::lock_guard lock(mutex);
        if (verified) {
          good.insert(path);
        } else {
          pass.note(verified.error());
        }
      });
    }
  }
  return good;
}

// The objects each remaining manifest uses, for the sweep of objects nobody
// needs any more; nothing when one cannot be read.
std::optional<std::set<std::string>> every_used_object(Pass& pass, const std::vector<LocalManifestFile>& local,
                                                       const std::set<std::string>& local_names) {
  std::set<std::string> used;
  const auto add = [&used](const SnapshotManifest& manifest, std::string_view relative) -> bool {
    const auto store = store_relative_for(relative, manifest.store_scope);
    if (!store) return false;
    for (const SnapshotFile& file : manifest.files) {
      for (const SnapshotChunk& chunk : file.chunks)
        used.insert(object_relative(*store, ascii_lowercase(chunk.sha256)));
    }
    return true;
  };
  for (const LocalManifestFile& manifest : local) {
    auto read = read_manifest(manifest.path);
    if (!read || !add(*read, manifest.relative)) {
      pass.log(fmt::format("Off-site objects kept: {} could not be read", path_to_lossy_utf8(manifest.path)));
      return std::nullopt;
    }
  }
  std::vector<std::string> offsite_only;
  for (const auto& [path, record] : pass.state.manifests) {
    if (!local_names.contains(path)) offsite_only.push_back(path);
  }
  if (offsite_only.empty()) return used;
  Staging staging(pass.backup_folder, "sweep");
  const TransferOutcome fetched = pass.target.fetch(offsite_only, staging.folder(), nullptr, pass.options.stop);
  pass.note_transfer(fetched);
  if (fetched.done.size() != offsite_only.size()) return std::nullopt;
  for (const std::string& path : offsite_only) {
    auto read = read_manifest(below(staging.folder(), path));
    if (!read || !add(*read, path)) {
      pass.log(fmt::format("Off-site objects kept: {} on {} could not be read", path, pass.target.name()));
      return std::nullopt;
    }
  }
  return used;
}

void delete_late(Pass& pass, const std::vector<LocalManifestFile>& local, const std::set<std::string>& local_names) {
  const std::int64_t grace = static_cast<std::int64_t>(pass.options.delete_after_days) * 24 * 60 * 60;
  std::vector<std::string> due;
  for (auto& [path, record] : pass.state.manifests) {
    if (local_names.contains(path)) continue;
    if (!record.had_locally) {
      ++pass.report.manifests_kept;  // another computer's, or older than this record
      continue;
    }
    if (!record.missing_since) record.missing_since = pass.now;
    if (pass.now - *record.missing_since >= grace) {
      due.push_back(path);
    } else {
      ++pass.report.manifests_kept;
    }
  }
  if (due.empty() || pass.options.dry_run) {
    pass.report.manifests_removed = pass.options.dry_run ? due.size() : 0;
    return;
  }
  const TransferOutcome removed = pass.target.remove(due, pass.options.stop);
  pass.note_transfer(removed);
  for (const std::string& path : removed.done) {
    pass.state.manifests.erase(path);
    pass.log(fmt::format("Removed {} from {} ({} days after it left the backup folder)", path, pass.target.name(),
                         pass.options.delete_after_days));
  }
  pass.report.manifests_removed = removed.done.size();
  if (removed.problem) return;

  const auto used = every_used_object(pass, local, local_names);
  if (!used) return;
  std::vector<std::string> unused;
  for (const auto& [path, size] : pass.state.objects) {
    if (!used->contains(path)) unused.push_back(path);
  }
  if (unused.empty()) return;
  const TransferOutcome swept = pass.target.remove(unused, pass.options.stop);
  pass.note_transfer(swept);
  for (const std::string& path : swept.done) pass.state.objects.erase(path);
  pass.report.objects_removed = swept.done.size();
}

}  // namespace

Result<SyncReport> sync_offsite(const fs::path& backup_folder, OffsiteTarget& target, const SyncOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  CK_TRY(target.check_apart_from(backup_folder));
  const SyncLock lock = CK_TRY(SyncLock::take(backup_folder));
  Pass pass{backup_folder, target, options, 0, {}, {}, false};
  pass.now = options.clock ? options.clock() : system_now();
  pass.state = load_offsite_state(backup_folder, target.name());

  const bool stale = pass.now - pass.state.listed_at > kListingTrustSeconds || pass.now < pass.state.listed_at;
  if (!pass.state.trusted || stale || options.refresh_listing) {
    const std::vector<TargetFile> files = CK_TRY(target.list(options.stop));
    record_listing(pass.state, files, pass.now);
    pass.report.listed = true;
  }

  LocalManifests local = scan_local_manifests(backup_folder, pass.state.local);
  pass.state.local = std::move(local.records);
  for (const Error& problem : local.problems) pass.note(problem);

  learn_offsite_digests(pass, local.files);

  // What goes: manifests whose bytes the target does not hold, and among
  // them those the target holds in another version, which go aside first.
  // After a fresh listing, the objects of every manifest are looked at,
  // also of those the target holds already: one may have gone.
  std::vector<const LocalManifestFile*> send;
  std::vector<const LocalManifestFile*> check;
  std::set<std::string> replaced;
  for (const LocalManifestFile& manifest : local.files) {
    const auto found = pass.state.manifests.find(manifest.relative);
    if (found != pass.state.manifests.end() && found->second.sha256 == manifest.sha256) {
      found->second.had_locally = true;
      found->second.missing_since.reset();
      if (pass.report.listed) check.push_back(&manifest);
      continue;
    }
    check.push_back(&manifest);
    if (found != pass.state.manifests.end() && !found->second.sha256.empty() && found->second.sha256 != "damaged") {
      replaced.insert(manifest.relative);
    }
    send.push_back(&manifest);
  }

  std::map<std::string, NeededObject> needed;
  const auto uses = objects_of(pass, check, needed);
  std::vector<std::string> missing;
  for (auto& [path, object] : needed) {
    std::error_code error;
    object.size = fs::file_size(object.local, error);
    if (error) continue;  // reported with its manifest below
    const auto there = pass.state.objects.find(path);
    if (there == pass.state.objects.end() || there->second != object.size) missing.push_back(path);
  }

  if (options.dry_run) {
    pass.report.objects_sent = missing.size();
    for (const std::string& path : missing) pass.report.bytes_sent += needed.at(path).size;
    for (const LocalManifestFile* manifest : send) {
      if (uses.contains(manifest->relative)) {
        ++pass.report.manifests_sent;
        pass.report.bytes_sent += manifest->size;
      }
    }
    pass.report.manifests_replaced = replaced.size();
    if (local.complete) delete_late(pass, local.files, local.names);
    pass.report.elapsed = std::chrono::steady_clock::now() - started;
    return pass.report;
  }

  const bool sending = !missing.empty() || !send.empty();
  if (sending) {
    // Until this sync ends cleanly, the record does not vouch for the target.
    pass.state.trusted = false;
    if (auto saved = save_offsite_state(backup_folder, pass.state); !saved) return std::unexpected(saved.error());
  }

  // The objects: sent while they are checked locally (verify_object), so
  // that the check costs no time of its own; one that fails its check is
  // removed from the target again and holds back the manifests using it.
  std::vector<OutgoingFile> objects;
  for (const std::string& path : missing) objects.push_back(OutgoingFile{path, needed.at(path).size});
  if (!objects.empty() && !stop_requested(options.stop)) {
    std::set<std::string> good;
    std::thread checker([&] { good = check_local_objects(pass, needed, missing); });
    const TransferOutcome sent = target.send(backup_folder, objects, options.progress, options.stop);
    checker.join();
    pass.note_transfer(sent);
    std::vector<std::string> damaged;
    for (const std::string& path : sent.done) {
      if (!good.contains(path)) {
        damaged.push_back(path);
        continue;
      }
      const std::uint64_t size = needed.at(path).size;
      pass.state.objects[path] = size;
      ++pass.report.objects_sent;
      pass.report.bytes_sent += size;
    }
    if (!damaged.empty()) pass.note_transfer(target.remove(damaged, options.stop));
  }

  // The manifests whose objects are all there, the replaced ones first set aside.
  std::vector<const LocalManifestFile*> ready;
  for (const LocalManifestFile* manifest : send) {
    const auto used = uses.find(manifest->relative);
    const bool complete =
        used != uses.end() && std::all_of(used->second.begin(), used->second.end(), [&](const std::string& path) {
          const auto there = pass.state.objects.find(path);
          return there != pass.state.objects.end() && there->second == needed.at(path).size && needed.at(path).size > 0;
        });
    if (complete) {
      ready.push_back(manifest);
    } else {
      ++pass.report.manifests_waiting;
      if (used != uses.end() && !pass.report.problem) {
        pass.note(Error{fmt::format("{} waits for objects it uses", path_to_lossy_utf8(manifest->path))});
      }
    }
  }
  std::vector<std::pair<std::string, std::string>> moves;
  const LocalTime when = local_time_at(pass.now);
  std::set<std::string> names_taken;
  for (const auto& [path, record] : pass.state.manifests) names_taken.insert(path);
  for (const LocalManifestFile* manifest : ready) {
    if (!replaced.contains(manifest->relative)) continue;
    std::string aside = retired_manifest_name(manifest->relative, when,
                                              [&](const std::string& name) { return names_taken.contains(name); });
    names_taken.insert(aside);
    moves.emplace_back(manifest->relative, std::move(aside));
  }
  std::set<std::string> moved_aside;
  if (!moves.empty() && !stop_requested(options.stop)) {
    const TransferOutcome renamed = target.rename(moves, options.stop);
    pass.note_transfer(renamed);
    moved_aside.insert(renamed.done.begin(), renamed.done.end());
    for (const auto& [from, to] : moves) {
      if (!moved_aside.contains(from)) continue;
      // Deleted in its time only if this backup folder held that version.
      OffsiteManifest record = pass.state.manifests[from];
      record.missing_since = pass.now;
      pass.state.manifests.erase(from);
      pass.state.manifests[to] = record;
      ++pass.report.manifests_replaced;
      pass.log(fmt::format("Kept the replaced {} on {} as {}", from, target.name(), to));
    }
  }
  std::vector<OutgoingFile> manifests;
  std::map<std::string, const LocalManifestFile*> by_path;
  for (const LocalManifestFile* manifest : ready) {
    // A replaced manifest that could not be set aside keeps its old version.
    if (replaced.contains(manifest->relative) && !moved_aside.contains(manifest->relative)) {
      ++pass.report.manifests_waiting;
      continue;
    }
    manifests.push_back(OutgoingFile{manifest->relative, manifest->size});
    by_path.emplace(manifest->relative, manifest);
  }
  if (!manifests.empty() && !stop_requested(options.stop)) {
    const TransferOutcome sent = target.send_whole(backup_folder, manifests, nullptr, options.stop);
    pass.note_transfer(sent);
    for (const std::string& path : sent.done) {
      const LocalManifestFile& manifest = *by_path.at(path);
      pass.state.manifests[path] = OffsiteManifest{manifest.size, manifest.modified, manifest.sha256, true, {}};
      ++pass.report.manifests_sent;
      pass.report.bytes_sent += manifest.size;
    }
    pass.report.manifests_waiting += manifests.size() - sent.done.size();
  }
  if (stop_requested(options.stop)) pass.note(Error{std::string(kStoppedMessage)});

  if (local.complete && !stop_requested(options.stop)) delete_late(pass, local.files, local.names);
  if (!pass.state.leftovers.empty() && !pass.target_uncertain && !stop_requested(options.stop)) {
    const std::vector<std::string> leftovers(pass.state.leftovers.begin(), pass.state.leftovers.end());
    const TransferOutcome removed = target.remove(leftovers, options.stop);
    for (const std::string& path : removed.done) pass.state.leftovers.erase(path);
  }

  pass.state.trusted = !pass.target_uncertain;
  if (auto saved = save_offsite_state(backup_folder, pass.state); !saved) pass.note(saved.error());
  pass.report.elapsed = std::chrono::steady_clock::now() - started;
  return pass.report;
}

}  // namespace ck::offsite
