#include "game/folder_swap.hpp"

#include <fmt/format.h>

#include <chrono>

#include "game/restore_recovery.hpp"
#include "game/restore_work_folders.hpp"
#include "platform/durable.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

std::string shown(const fs::path& path) {
  return path_to_lossy_utf8(path);
}

// Nanoseconds since the Unix epoch. The count is printed in decimal; the
// system clock's 64-bit nanosecond count prints exactly as a 128-bit count of
// the same time would.
Result<std::uint64_t> unix_time_nanoseconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  if (nanoseconds < 0) return fail("system clock is set before 1970");
  return static_cast<std::uint64_t>(nanoseconds);
}

// Flushes every file and folder below `root`, and `root` itself, so that the
// swap never publishes content that is still only in memory.
Status sync_tree(const fs::path& root) {
  std::error_code error;
  fs::recursive_directory_iterator it(root, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code type_error;
    const auto status = it->symlink_status(type_error);
    if (type_error) return fail("flush {}: {}", shown(it->path()), type_error.message());
    Status synced = ok();
    if (fs::is_regular_file(status)) {
      synced = sync_file(it->path());
    } else if (fs::is_directory(status)) {
      synced = sync_directory(it->path());
    }
    if (!synced) return fail("flush {}: {}", shown(it->path()), synced.error().message);
  }
  if (error) return fail("flush {}: {}", shown(root), error.message());
  if (auto synced = sync_directory(root); !synced) return fail("flush {}: {}", shown(root), synced.error().message);
  return ok();
}

}  // namespace

Result<FolderSwap> FolderSwap::begin(const fs::path& target, const FolderSwapOptions& options) {
  if (!target.has_relative_path()) return fail("folder has no parent");
  const fs::path name = target.filename();
  if (name.empty() || name == "." || name == "..") return fail("folder has no name");
  const fs::path parent = target.parent_path();
  // A swap of this folder that was killed may have left it under its aside
  // name: it is put back before anything looks at the folder.
  (void)recover_interrupted_restores(parent, options.log, name);
  if (auto made = create_folders(parent); !made) return fail("create {}: {}", shown(parent), made.error().message);
  const std::uint64_t count = CK_TRY(unix_time_nanoseconds());
  ActivityClaim claim = CK_TRY(WorldActivity::claim_for_restore(target, count, options.log, options.cancel));
  return FolderSwap(target, count, std::move(claim), options);
}

Status FolderSwap::complete(const std::function<Status(const fs::path& staging)>& fill) {
  const fs::path parent = target_.parent_path();
  const fs::path name = target_.filename();
  const auto interrupted = [this] { return cancel_requested(options_.cancel); };
  // Sets `error` when the rename fails and returns the text to show.
  const auto rename = [this](const fs::path& from, const fs::path& to, std::error_code& error) {
    error.clear();
    if (options_.rename) {
      options_.rename(from, to, error);
    } else if (auto renamed = rename_path(from, to); !renamed) {
      // The platform's text is what the message shows; the code only says "failed".
      error = std::make_error_code(std::errc::io_error);
      return renamed.error().message;
    }
    return error ? error.message() : std::string();
  };
  if (interrupted()) return fail(options_.interrupted_message);

  const fs::path staging = restore_staging_folder(parent, name, count_);
  if (auto made = create_folders(staging); !made) {
    remove_tree_quietly(staging);
    return fail("create {}: {}", shown(staging), made.error().message);
  }
  // Every way out before the swap: the staging folder goes, the target stays.
  // A staging folder that cannot be removed now is removed by the next swap
  // of this folder or the next start of the monitor.
  const auto abandon = [&staging](Error error) -> Status {
    remove_tree_quietly(staging);
    return std::unexpected(std::move(error));
  };
  if (auto filled = fill(staging); !filled) {
    if (interrupted()) return abandon(Error{options_.interrupted_message});
    return abandon(std::move(filled).error());
  }
  if (auto synced = sync_tree(staging); !synced) return abandon(std::move(synced).error());

  // The last point at which the swap may stop: past here it runs to its end.
  if (interrupted()) return abandon(Error{options_.interrupted_message});
  if (options_.before_swap) {
    if (auto still = options_.before_swap(); !still) return abandon(std::move(still).error());
  }

  std::error_code error;
  const bool target_exists = fs::symlink_status(target_, error).type() != fs::file_type::not_found;
  const fs::path aside = restore_aside_folder(parent, name, count_);
  const auto rename_failure = [](const fs::path& from, const fs::path& to, const std::string& cause) {
    return Error{fmt::format("could not rename {} to {}: {}", shown(from), shown(to), cause)};
  };
  bool moved_aside = false;
  if (target_exists) {
    const std::string cause = rename(target_, aside, error);
    // The target keeps its name and content; only the staging folder goes.
    if (error) return abandon(rename_failure(target_, aside, cause));
    moved_aside = true;
  }
  if (const std::string cause = rename(staging, target_, error); error) {
    Error failure = rename_failure(staging, target_, cause);
    if (moved_aside) {
      // Should this fail too, the old folder waits under its aside name, and
      // the next swap or monitor start puts it back.
      std::error_code back_error;
      (void)rename(aside, target_, back_error);
    }
    return abandon(std::move(failure));
  }
  // The swap has happened; a folder flush that fails cannot undo it.
  (void)sync_directory(parent);

  if (moved_aside) {
    if (auto removed = remove_tree(aside); !removed) {
      return fail("the folder was replaced, but its old content {} could not be removed: {}", shown(aside),
                  removed.error().message);
    }
  }
  claim_.release();
  return ok();
}

}  // namespace ck
