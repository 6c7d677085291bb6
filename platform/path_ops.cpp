/*
 * Wraps the std::filesystem calls that change names, turning error codes into results instead of
 * throwing. Each wrapper asks injected_fault first, and a fault returned there ends the call
 * before the disk is touched.
 */
#include "platform/path_ops.hpp"

#include <system_error>

#include "platform/file_faults.hpp"

namespace fs = std::filesystem;

namespace ck {

Status rename_path(const fs::path& from, const fs::path& to) {
  if (auto fault = injected_fault(FileCall::Rename, from)) return fail(error_number_text(fault->error_number));
  std::error_code error;
  fs::rename(from, to, error);
  if (error) return fail(error.message());
  return ok();
}

Result<bool> remove_path(const fs::path& path) {
  if (auto fault = injected_fault(FileCall::Remove, path)) return fail(error_number_text(fault->error_number));
  std::error_code error;
  // A missing path sets no error and returns false, so it is kept apart from a real failure.
  const bool removed = fs::remove(path, error);
  if (error) return fail(error.message());
  return removed;
}

// Shares FileCall::Remove with remove_path, so one kind of injected fault covers both.
Status remove_tree(const fs::path& path) {
  if (auto fault = injected_fault(FileCall::Remove, path)) return fail(error_number_text(fault->error_number));
  std::error_code error;
  fs::remove_all(path, error);
  if (error) return fail(error.message());
  return ok();
}

Status create_folders(const fs::path& folder) {
  if (auto fault = injected_fault(FileCall::CreateFolder, folder)) {
    return fail(error_number_text(fault->error_number));
  }
  std::error_code error;
  // The returned bool is false for an existing folder too, so only the error code decides.
  fs::create_directories(folder, error);
  if (error) return fail(error.message());
  return ok();
}

void remove_path_quietly(const fs::path& path) {
  (void)remove_path(path);
}

void remove_tree_quietly(const fs::path& path) {
  (void)remove_tree(path);
}

}  // namespace ck
