/*
 * Checks an off-site copy in two passes that share a map of listed sizes and a map of used
 * objects. The first pass sorts the listing into objects and manifests, fetches the manifests into
 * a staging folder and compares each chunk they name with the listing, without reading object
 * data. The optional second pass fetches the used objects that are listed, batch by batch, and
 * verifies them on a task pool. Problems in either pass are added to the report as text.
 */
#include "offsite/verify_offsite.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <random>

#include "base/hex.hpp"
#include "offsite/listing.hpp"
#include "offsite/offsite_layout.hpp"
#include "offsite/offsite_state.hpp"
#include "offsite/staging.hpp"
#include "storage/manifest.hpp"
#include "storage/object_store.hpp"
#include "storage/task_pool.hpp"

namespace fs = std::filesystem;

namespace ck::offsite {
namespace {

// Objects fetched at once when their data is read.
constexpr std::size_t kBatchObjects = 2048;

// The digest and length come from the manifest, so fetched data is judged by what the backup
// recorded and not by the size the target lists.
struct UsedObject {
  std::string digest;
  std::uint64_t length = 0;
  std::string first_user;  // a manifest that uses it, for messages
};

}  // namespace

Result<OffsiteCheckReport> verify_offsite(const fs::path& backup_folder, OffsiteTarget& target,
                                          const OffsiteCheckOptions& options) {
  CK_TRY(target.check_apart_from(backup_folder));
  const std::vector<TargetFile> files = CK_TRY(list_and_remember(backup_folder, target, options.stop)).files;

  OffsiteCheckReport report;
  std::map<std::string, std::uint64_t> sizes;
  std::vector<std::string> manifests;
  for (const TargetFile& file : files) {
    switch (classify_target_file(file.path)) {
      case TargetFileKind::Object:
        sizes.emplace(file.path, file.size);
        break;
      case TargetFileKind::Manifest:
        manifests.push_back(file.path);
        break;
      default:
        break;
    }
  }
  report.manifests = manifests.size();

  Staging staging(backup_folder, "verify");
  const TransferOutcome fetched = target.fetch(manifests, staging.folder(), nullptr, options.stop);
  if (fetched.problem) report.problems.push_back(fetched.problem->message);
  // Only names in `done` count as arrived; a cut transfer may leave a partial manifest in the
  // staging folder, which must not be parsed.
  const std::set<std::string> arrived(fetched.done.begin(), fetched.done.end());
  std::map<std::string, UsedObject> used;
  for (const std::string& relative : manifests) {
    if (!arrived.contains(relative)) {
      report.problems.push_back(fmt::format("{}: could not be fetched from {}", relative, target.name()));
      continue;
    }
    auto read = read_manifest(below(staging.folder(), relative));
    if (!read) {
      report.problems.push_back(fmt::format("{}: {}", relative, read.error().message));
      continue;
    }
    const auto store = store_relative_for(relative, read->store_scope);
    if (!store) {
      report.problems.push_back(fmt::format("{}: could not resolve snapshot object store", relative));
      continue;
    }
    // Kept per manifest: an object that several chunks share is reported once here, and again for
    // another manifest that needs it.
    std::set<std::string> reported;
    for (const SnapshotFile& file : read->files) {
      for (const SnapshotChunk& chunk : file.chunks) {
        const std::string digest = ascii_lowercase(chunk.sha256);
        const std::string path = object_relative(*store, digest);
        // The first manifest to use an object stays its `first_user`; later uses leave the entry
        // alone, so the map's size counts distinct paths.
        used.try_emplace(path, UsedObject{digest, chunk.length, relative});
        if (reported.contains(path)) continue;
        const auto there = sizes.find(path);
        // An error means there is no local size to compare with. A listed 500 bytes against 700
        // locally is reported; with no local size, 500 passes but 0 is still reported.
        std::error_code error;
        const std::uint64_t local = fs::file_size(below(backup_folder, path), error);
        if (there == sizes.end()) {
          report.problems.push_back(fmt::format("{}: object {} is missing on {}", relative, path, target.name()));
          reported.insert(path);
        } else if (there->second == 0 || (!error && there->second != local)) {
          report.problems.push_back(fmt::format("{}: object {} has {} bytes on {}, {} in the backup folder", relative,
                                                path, there->second, target.name(), error ? 0 : local));
          reported.insert(path);
        }
      }
    }
  }
  report.objects = used.size();
  if (!options.read_data) return report;

  // The data: every object there, or a random share of them.
  std::vector<std::string> reading;
  for (const auto& [path, object] : used) {
    // Missing objects are already reported; leaving them out also keeps the later `sizes.at` calls
    // from throwing.
    if (sizes.contains(path)) reading.push_back(path);
  }
  if (options.subset < 1.0 && !reading.empty()) {
    std::mt19937_64 random(std::random_device{}());
    std::shuffle(reading.begin(), reading.end(), random);
    // The share rounds down but never below one: of 10 objects, 0.25 keeps 2 and 0.01 keeps 1.
    const auto keep = std::max<std::size_t>(
        1, static_cast<std::size_t>(static_cast<double>(reading.size()) * std::max(options.subset, 0.0)));
    reading.resize(std::min(keep, reading.size()));
    std::sort(reading.begin(), reading.end());
  }
  std::uint64_t total = 0;
  for (const std::string& path : reading) total += sizes.at(path);
  std::mutex mutex;
  // For example, 5000 objects are fetched as 2048, 2048 and 904.
  for (std::size_t start = 0; start < reading.size(); start += kBatchObjects) {
    if (stop_requested(options.stop)) {
      report.problems.emplace_back(kStoppedMessage);
      break;
    }
    const std::vector<std::string> batch(
        reading.begin() + static_cast<std::ptrdiff_t>(start),
        reading.begin() + static_cast<std::ptrdiff_t>(std::min(start + kBatchObjects, reading.size())));
    Staging data(backup_folder, "verify-data");
    const TransferOutcome got = target.fetch(batch, data.folder(), nullptr, options.stop);
    if (got.problem) report.problems.push_back(got.problem->message);
    const std::set<std::string> here(got.done.begin(), got.done.end());
    TaskPool pool;
    for (const std::string& path : batch) {
      if (!here.contains(path)) {
        // Tasks submitted earlier in this loop may already be writing to the report, so this
        // thread needs the lock too.
        const std::lock_guard lock(mutex);
        report.problems.push_back(
            fmt::format("{}: object {} could not be read from {}", used.at(path).first_user, path, target.name()));
        continue;
      }
      // `path` is copied into the task; everything else is used by reference and must outlive it.
      pool.submit([&, path] {
        const UsedObject& object = used.at(path);
        const Status verified = verify_object(below(data.folder(), path), object.digest, object.length);
        const std::lock_guard lock(mutex);
        ++report.objects_read;
        report.bytes_read += sizes.at(path);
        if (!verified) {
          report.problems.push_back(
              fmt::format("{}: object {} on {}: {}", object.first_user, path, target.name(), verified.error().message));
        }
        if (options.progress != nullptr) options.progress->update("verify", report.bytes_read, total);
      });
    }
    // Waits before `data` and `batch` go out of scope, since running tasks still read the staged
    // files; afterwards the report can be changed without the lock.
    pool.wait_idle();
  }
  return report;
}

}  // namespace ck::offsite
