#include "storage/backup_tree.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <system_error>

#include "platform/canonical_path.hpp"
#include "platform/directory_reader.hpp"
#include "platform/folder_listing.hpp"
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
  // Size and time of a folder's readable restore points, by name.
  using FileFacts = std::map<fs::path::string_type, ListedFile>;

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
    return std::move(tree_);
  }

 private:
  // Size and time of the restore points of a folder that are regular files
  // (links followed), by name: one listing of the folder, no lookup of each
  // file's full path. Entries missing from it are examined one by one.
  static FileFacts readable_files(const fs::path& folder, const std::vector<DirectoryEntryInfo>& entries) {
    FileFacts facts;
    const bool any = std::any_of(entries.begin(), entries.end(), [](const DirectoryEntryInfo& entry) {
      return entry.kind != EntryKind::Directory && restore_point_kind(entry.name);
    });
    if (!any) return facts;
    static constexpr std::string_view kSuffixes[] = {".ckp", ".zip"};
    auto listed = list_files(folder, kSuffixes);
    if (!listed) return facts;
    for (ListedFile& file : *listed) facts.emplace(file.name.native(), std::move(file));
    return facts;
  }

  void note_error(const fs::path& where, const std::string& message) {
    if (!tree_.error) tree_.error = Error{fmt::format("list {}: {}", path_to_lossy_utf8(where), message)};
  }

  void list(const PendingFolder& folder) {
    if (!visited_.insert(folder.identity).second) return;
    auto reader = DirectoryReader::open(folder.path);
    if (!reader) return note_error(folder.path, reader.error().message);
    std::vector<DirectoryEntryInfo> entries;
    while (true) {
      auto entry = reader->next();
      if (!entry) return note_error(folder.path, entry.error().message);
      if (!*entry) break;
      entries.push_back(std::move(**entry));
    }
    // Name order, so that every walk of an unchanged folder yields the same order.
    std::sort(entries.begin(), entries.end(), [](const DirectoryEntryInfo& a, const DirectoryEntryInfo& b) {
      return a.name.native() < b.name.native();
    });
    const FileFacts facts = readable_files(folder.path, entries);

    std::vector<PendingFolder> subfolders;
    for (DirectoryEntryInfo& entry : entries) {
      PendingFolder child{folder.path / entry.name, folder.identity / entry.name, folder.through_link};
      switch (entry.kind) {
        case EntryKind::Directory:
          if (entry.name != store_name_) subfolders.push_back(std::move(child));
          break;
        case EntryKind::Link:
          examine_link(std::move(child), facts);
          break;
        case EntryKind::Other:
          if (const auto kind = restore_point_kind(entry.name)) add(child, *kind, false, facts);
          break;
      }
    }
    // Depth first in name order: the stack takes the last name first.
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) folders_.push_back(std::move(*it));
  }

  // A link: to a folder it is followed later; to anything else it may be a
  // restore point (also when it leads nowhere).
  void examine_link(PendingFolder link, const FileFacts& facts) {
    const auto kind = restore_point_kind(link.path.filename());
    if (kind && facts.contains(link.path.filename().native())) return add(link, *kind, true, facts);
    std::error_code error;
    const fs::file_status target = fs::status(link.path, error);
    if (fs::is_directory(target)) {
      links_.push_back(std::move(link));
    } else if (kind) {
      add(link, *kind, true, facts);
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

  void add(const PendingFolder& entry, RestorePointKind kind, bool is_link, const FileFacts& facts) {
    FoundRestorePoint found;
    found.path = entry.path;
    found.kind = kind;
    found.is_link = is_link;
    found.through_link = entry.through_link;
    if (const auto listed = facts.find(entry.path.filename().native()); listed != facts.end()) {
      found.size = listed->second.size;
      found.modified = listed->second.modified;
    } else {
      // Not a regular file, or it could not be examined: say why.
      std::error_code error;
      const fs::file_status status = fs::status(entry.path, error);
      if (error) {
        found.unreadable = error.message();
      } else if (fs::is_directory(status)) {
        return;  // a folder with a restore point's name (a link to one is followed)
      } else if (!fs::is_regular_file(status)) {
        found.unreadable = "not a regular file";
      } else {
        found.unreadable = "could not be examined";  // it changed while the folder was listed
      }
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
