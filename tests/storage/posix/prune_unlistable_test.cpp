#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/backup_lock.hpp"
#include "storage/prune.hpp"
#include "tests/storage/backup_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;

// Runs `body` where folder permissions apply: as this user, or, when the
// tests run as root (who may read any folder), in a child that has become
// the unprivileged user "nobody" and owns the test folder.
template <class Body>
bool run_without_privileges(const fs::path& tree, Body body) {
  if (::geteuid() != 0) return body();
  constexpr uid_t kNobody = 65534;
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return false;
  }
  if (::chown(tree.c_str(), kNobody, kNobody) != 0 || ::chown(tree.parent_path().c_str(), kNobody, kNobody) != 0) {
    return false;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(PruneUnlistable, AFolderThatCannotBeListedStopsThePrune) {
  test::TempDir dir;
  const fs::path backup = dir / "backups";
  const fs::path orphan = object_path(shared_store_path(backup), test::digest_of('a'));
  test::write_file(orphan, "orphan");
  test::write_file(backup / "game-1/Hidden/a.ckp", "a manifest nobody can see");
  const fs::path hidden = backup / "game-1/Hidden";

  const bool stopped = run_without_privileges(backup, [&] {
    fs::permissions(hidden, fs::perms::none);
    auto lock = BackupLock::acquire(backup);
    if (!lock) return false;
    const auto result = try_prune_shared_store_locked(backup, *lock);
    fs::permissions(hidden, fs::perms::owner_all);
    return !result && result.error().message.starts_with("list ");
  });
  fs::permissions(hidden, fs::perms::owner_all);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(fs::exists(orphan));
}

}  // namespace
}  // namespace ck
