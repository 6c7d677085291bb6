#include "storage/backup_tree.hpp"

#include <algorithm>

#include "platform/path_text.hpp"
#include "storage/store_layout.hpp"

namespace ck {

namespace fs = std::filesystem;

ManifestListing find_manifests(const fs::path& backup_folder) {
  ManifestListing listing;
  const auto note_error = [&](const fs::path& where, const std::error_code& ec) {
    if (!listing.error) listing.error = Error{fmt::format("list {}: {}", path_to_lossy_utf8(where), ec.message())};
  };

  std::error_code ec;
  fs::recursive_directory_iterator it(backup_folder, fs::directory_options::none, ec);
  if (ec) {
    note_error(backup_folder, ec);
    return listing;
  }
  for (const fs::recursive_directory_iterator end; it != end;) {
    const fs::directory_entry& entry = *it;
    if (is_manifest_path(entry.path())) {
      std::error_code type_ec;
      if (!entry.is_directory(type_ec)) listing.manifests.push_back(entry.path());
    }
    // The folder about to be entered, for the error text.
    const fs::path current = entry.path();
    it.increment(ec);
    if (ec) {
      note_error(current, ec);
      // Step past the folder that failed; the iterator may also be at its end.
      if (it == end) break;
      it.disable_recursion_pending();
      ec.clear();
      it.increment(ec);
      if (ec) break;
    }
  }
  std::sort(listing.manifests.begin(), listing.manifests.end());
  return listing;
}

}  // namespace ck
