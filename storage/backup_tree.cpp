#include "storage/backup_tree.hpp"

#include <algorithm>
#include <deque>
#include <set>
#include <system_error>

#include "platform/canonical_path.hpp"
#include "platform/directory_reader.hpp"
#include "platform/path_text.hpp"
#include "storage/manifest.hpp"
#include "storage/store_layout.hpp"

namespace ck {

namespace fs = std::filesystem;

namespace {

// A folder waiting to be listed: where the walk reached it, and what it is
// (its canonical path), by which a second visit is recognised.
struct PendingFolder {
  fs::path path;
  fs::path identity;
  bool through_link = false;
};

std::optional<RestorePointKind> restore_point_kind(const fs::path& name) {
  if (is_manifest_path(name)) return RestorePointKind::Manifest;
  if (name.extension() == ".zip") return RestorePointKind::LegacyZip;
  return std::nullopt;
}

class TreeWalk {
 public:
  explicit TreeWalk(const fs::path& backup_folder) : store_name_(path_from_utf8(kStoreFolderName)) {
    auto identity = canonical_path(backup_folder);
    if (!identity) {
      note_error(backup_folder, identity.error().message);
      return;
    }
    folders_.push_back(PendingFolder{backup_folder, std::move(*identity), false});
  }

  BackupTree run() {
    while (true) {
      if (!folders_.empty()) {
        PendingFolder folder = std::move(folders_.back());
        folders_.pop_back();
        list(folder);
      } else if (!links_.empty()) {
        PendingFolder link = std::move(links_.front());
        links_.pop_front();
        follow(std::move(link));
      } else {
        break;
      }
    }
    std::sort(tree_.restore_points.begin(), tree_.restore_points.end(),
              [](const FoundRestorePoint& a, const FoundRestorePoint& b) { return a.path < b.path; });
    return std::move(tree_);
  }

 private:
  void note_error(const fs::path& where, const std::string& message) {
    if (!tree_.error) tree_.error = Error{fmt::format("list {}: {}", path_to_lossy_utf8(where), message)};
  }

  void list(const PendingFolder& folder) {
    if (!visited_.insert(folder.identity).second) return;
    auto reader = DirectoryReader::open(folder.path);
    if (!reader) return note_error(folder.path, reader.error().message);
    while (true) {
      auto entry = reader->next();
      if (!entry) return note_error(folder.path, entry.error().message);
      if (!*entry) return;
      const fs::path& name = (*entry)->name;
      PendingFolder child{folder.path / name, folder.identity / name, folder.through_link};
      switch ((*entry)->kind) {
        case EntryKind::Directory:
          if (name != store_name_) folders_.push_back(std::move(child));
          break;
        case EntryKind::Link:
          examine_link(std::move(child));
          break;
        case EntryKind::Other:
          if (const auto kind = restore_point_kind(name)) add(child, *kind, false);
          break;
      }
    }
  }

  // A link: to a folder it is followed later; to anything else it may be a
  // restore point (also when it leads nowhere).
  void examine_link(PendingFolder link) {
    std::error_code error;
    const fs::file_status target = fs::status(link.path, error);
    if (fs::is_directory(target)) {
      links_.push_back(std::move(link));
    } else if (const auto kind = restore_point_kind(link.path.filename())) {
      add(link, *kind, true);
    } else if (error && target.type() != fs::file_type::not_found) {
      // It might be a folder of restore points.
      note_error(link.path, error.message());
    }
  }

  void follow(PendingFolder link) {
    auto identity = canonical_path(link.path);
    if (!identity) return note_error(link.path, identity.error().message);
    if (identity->filename() == store_name_) return;
    folders_.push_back(PendingFolder{std::move(link.path), std::move(*identity), true});
  }

  void add(const PendingFolder& entry, RestorePointKind kind, bool is_link) {
    FoundRestorePoint found;
    found.path = entry.path;
    found.kind = kind;
    found.is_link = is_link;
    found.through_link = entry.through_link;
    std::error_code error;
    const fs::file_status status = fs::status(entry.path, error);
    if (error) {
      found.unreadable = error.message();
    } else if (fs::is_directory(status)) {
      return;  // a folder with a restore point's name (a link to one is followed)
    } else if (!fs::is_regular_file(status)) {
      found.unreadable = "not a regular file";
    } else {
      found.size = fs::file_size(entry.path, error);
      if (error) found.unreadable = error.message();
      const auto modified = fs::last_write_time(entry.path, error);
      if (!error) found.modified = modified;
    }
    tree_.restore_points.push_back(std::move(found));
  }

  const fs::path store_name_;
  BackupTree tree_;
  std::vector<PendingFolder> folders_;  // reached without a link of their own, listed first
  std::deque<PendingFolder> links_;     // links to folders, followed once the others are listed
  std::set<fs::path> visited_;          // identities of the folders listed
};

}  // namespace

BackupTree walk_backup_tree(const fs::path& backup_folder) {
  return TreeWalk(backup_folder).run();
}

Result<SnapshotManifest> read_found_manifest(const FoundRestorePoint& found) {
  if (found.unreadable) return fail("{}", *found.unreadable);
  return read_manifest(found.path);
}

}  // namespace ck
