// Every operation that writes, failed at each of its file calls in turn.
//
// For each operation a fresh scene is set up, the operation is run once to
// count its file calls (opens, writes, flushes, renames, removals, folder
// creations and folder flushes), and then once per call with that call
// failing: ENOSPC (writes then write half their bytes first), EIO and EACCES
// in rotation. After each failed run:
//   - the operation's message is one line that names a file of the scene and
//     carries the system's error text;
//   - every committed restore point still verifies;
//   - the world is unchanged, or (restore) wholly the restore point;
//   - a legacy ZIP, or its verified conversion, exists;
//   - once the faults stop, the next run of the operation (and a backup and
//     a prune) succeeds and leaves no temporary file behind.
// The number of fault points tried per operation is printed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/log_sink.hpp"
#include "legacy/zip_conversion.hpp"
#include "platform/file_faults.hpp"
#include "platform/path_text.hpp"
#include "restore/restore_world.hpp"
#include "settings/config.hpp"
#include "storage/backup_lock.hpp"
#include "storage/consolidate.hpp"
#include "storage/extract_snapshot.hpp"
#include "storage/manifest.hpp"
#include "storage/object_store.hpp"
#include "storage/prune.hpp"
#include "storage/snapshot.hpp"
#include "storage/store_layout.hpp"
#include "tests/faults/fault_scene.hpp"
#include "tests/legacy/archive_makers.hpp"
#include "tests/support/recording_log.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

using test::Scene;
using Tree = std::vector<std::pair<std::string, std::string>>;

// Counts file calls and fails the one numbered `fail_at` (from 1).
class FaultPlan final : public FileFaultInjector {
 public:
  explicit FaultPlan(int fail_at = 0) : fail_at_(fail_at) {}

  std::optional<InjectedFault> before(FileCall call, const fs::path& path) override {
    const std::lock_guard lock(mutex_);
    if (++calls_ != fail_at_) return std::nullopt;
    static constexpr int kErrors[] = {ENOSPC, EIO, EACCES};
    fired_ = InjectedFault{kErrors[fail_at_ % 3], false};
    fired_->short_write = call == FileCall::Write && fired_->error_number == ENOSPC;
    fired_call_ = call;
    fired_path_ = path;
    return fired_;
  }

  int calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }
  std::optional<InjectedFault> fired() const {
    const std::lock_guard lock(mutex_);
    return fired_;
  }
  std::string describe() const {
    const std::lock_guard lock(mutex_);
    if (!fired_) return "no fault";
    return fmt::format("call {} ({} {}) failed with {}{}", fail_at_, file_call_name(fired_call_),
                       path_to_lossy_utf8(fired_path_), error_number_text(fired_->error_number),
                       fired_->short_write ? " after a short write" : "");
  }

 private:
  mutable std::mutex mutex_;
  int fail_at_;
  int calls_ = 0;
  std::optional<InjectedFault> fired_;
  FileCall fired_call_ = FileCall::Open;
  fs::path fired_path_;
};

class Installed {
 public:
  explicit Installed(FileFaultInjector& injector) { set_file_fault_injector(&injector); }
  ~Installed() { set_file_fault_injector(nullptr); }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
};

using Lines = test::RecordingLog;

// One operation under test: how to set its scene up, how to run it, and
// what a clean second run is.
struct Operation {
  const char* name;
  std::function<void(Scene&)> prepare;
  // The operation's failure message, or nothing on success.
  std::function<std::optional<std::string>(Scene&, Lines&)> run;
  bool restores = false;  // the world may end up as the restore point
  bool converts = false;  // the legacy ZIP or its conversion must exist
  bool settings = false;  // judged by the settings file instead of the backups
};

std::optional<std::string> message_of(const Status& status) {
  if (status) return std::nullopt;
  return status.error().message;
}

// The first "ERROR:" line of a run that reports through its log, with the
// cause line after it.
std::optional<std::string> logged_error(const Lines& log) {
  const auto lines = log.lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with("ERROR:")) continue;
    return i + 1 < lines.size() ? lines[i] + " " + lines[i + 1] : lines[i];
  }
  return std::nullopt;
}

std::vector<Operation> operations() {
  std::vector<Operation> all;
  all.push_back({"backup",
                 [](Scene& scene) {
                   scene.commit_backup();
                   scene.change_world();
                 },
                 [](Scene& scene, Lines& log) -> std::optional<std::string> {
                   SnapshotOptions options;
                   options.log = &log;
                   options.worker_threads = 1;
                   auto made = create_snapshot(scene.world(), scene.backup(), false, true, options);
                   if (made) return std::nullopt;
                   return made.error().message;
                 }});
  all.push_back({"conversion",
                 [](Scene& scene) {
                   scene.commit_backup();
                   scene.put_legacy_zip();
                 },
                 [](Scene& scene, Lines&) -> std::optional<std::string> {
                   auto converted = convert_legacy_backup(scene.legacy_zip(), scene.backup());
                   if (converted) return std::nullopt;
                   return converted.error().message;
                 },
                 false, true});
  all.push_back({"consolidation", [](Scene& scene) { scene.put_local_backup(); },
                 [](Scene& scene, Lines& log) -> std::optional<std::string> {
                   (void)consolidate_stores(scene.backup(), log);
                   return logged_error(log);
                 }});
  all.push_back({"prune",
                 [](Scene& scene) {
                   scene.commit_backup();
                   scene.change_world();
                   scene.commit_backup();
                   scene.forget_oldest_backup();
                 },
                 [](Scene& scene, Lines&) -> std::optional<std::string> {
                   auto lock = BackupLock::acquire(scene.backup());
                   if (!lock) return lock.error().message;
                   auto pruned = try_prune_shared_store_locked(scene.backup(), *lock);
                   if (pruned) return std::nullopt;
                   return pruned.error().message;
                 }});
  all.push_back({"restore",
                 [](Scene& scene) {
                   scene.commit_backup();
                   scene.change_world();
                 },
                 [](Scene& scene, Lines& log) -> std::optional<std::string> {
                   RestoreOptions options;
                   options.log = &log;
                   return message_of(restore_world(scene.first_point(), scene.world(), scene.backup(), options));
                 },
                 true});
  all.push_back({"settings save", [](Scene& scene) { scene.save_settings_once(); },
                 [](Scene& scene, Lines&) -> std::optional<std::string> {
                   return message_of(save_settings(scene.new_settings()));
                 },
                 false, false, true});
  return all;
}

void PrintTo(const Operation& operation, std::ostream* out) {
  *out << operation.name;
}

// What must hold after a run, failed or not; `failure` is its message.
void check_after(const Operation& operation, Scene& scene, const FaultPlan& plan,
                 const std::optional<std::string>& failure) {
  SCOPED_TRACE(plan.describe());
  const auto fault = plan.fired();
  if (failure && fault) {
    EXPECT_THAT(*failure, testing::Not(testing::HasSubstr("\n")));
    EXPECT_THAT(*failure, testing::HasSubstr(error_number_text(fault->error_number)));
    EXPECT_THAT(*failure, testing::HasSubstr(path_to_lossy_utf8(scene.root())));
  }
  if (operation.settings) {
    const auto read = read_settings();
    EXPECT_FALSE(read.problem) << *read.problem;
    EXPECT_TRUE(read.config == scene.old_settings() || read.config == scene.new_settings());
    return;
  }
  for (const auto& point : scene.committed_points()) {
    const auto verified = verify_snapshot(point);
    EXPECT_TRUE(verified) << path_to_lossy_utf8(point) << ": " << verified.error().message;
  }
  const Tree world = test::tree_contents(scene.world());
  if (operation.restores) {
    EXPECT_TRUE(world == scene.world_before() || world == scene.first_point_content())
        << "the world is neither as it was nor the restore point";
  } else {
    EXPECT_EQ(world, scene.world_before());
  }
  if (operation.converts) {
    EXPECT_TRUE(fs::exists(scene.legacy_zip()) || scene.conversion_verifies())
        << "neither the legacy ZIP nor its verified conversion is there";
  }
}

// Once the faults stop: the operation, a backup and a prune succeed, and
// nothing temporary is left.
void check_recovery(const Operation& operation, Scene& scene) {
  Lines log;
  // A conversion that went through has no ZIP left to convert.
  if (!operation.converts || fs::exists(scene.legacy_zip())) {
    const auto again = operation.run(scene, log);
    EXPECT_FALSE(again) << "the operation fails again without faults: " << *again;
  }
  if (operation.settings) {
    EXPECT_EQ(read_settings().config, scene.new_settings());
    return;
  }
  if (operation.restores) {
    EXPECT_EQ(test::tree_contents(scene.world()), scene.first_point_content());
    // A lock file whose removal failed waits a minute before the next
    // recovery removes it (game/restore_recovery.hpp); folders go at once.
    auto names = test::names_in(scene.world().parent_path());
    std::erase_if(names, [](const std::string& name) { return name.ends_with(".lock"); });
    EXPECT_THAT(names, testing::ElementsAre("World"));
  }
  scene.commit_backup();
  {
    auto lock = BackupLock::acquire(scene.backup());
    ASSERT_TRUE(lock);
    const auto pruned = try_prune_shared_store_locked(scene.backup(), *lock);
    EXPECT_TRUE(pruned) << pruned.error().message;
  }
  for (const auto& file : test::files_below(scene.backup())) {
    EXPECT_FALSE(path_to_lossy_utf8(file.filename()).ends_with(".partial")) << path_to_lossy_utf8(file);
  }
  for (const auto& point : scene.committed_points()) {
    const auto verified = verify_snapshot(point);
    EXPECT_TRUE(verified) << path_to_lossy_utf8(point) << ": " << verified.error().message;
  }
}

class FaultSweep : public testing::TestWithParam<Operation> {};

TEST_P(FaultSweep, FailsCleanlyAtEveryFileCall) {
  const Operation& operation = GetParam();
  int calls = 0;
  {
    Scene scene;
    operation.prepare(scene);
    scene.remember_world();
    FaultPlan counting;
    Lines log;
    std::optional<std::string> failure;
    {
      const Installed installed(counting);
      failure = operation.run(scene, log);
    }
    ASSERT_FALSE(failure) << *failure;
    calls = counting.calls();
  }
  ASSERT_GT(calls, 0);
  int failed = 0;
  std::vector<std::string> went_through;  // faults the operation rightly shrugged off
  for (int at = 1; at <= calls; ++at) {
    Scene scene;
    operation.prepare(scene);
    scene.remember_world();
    FaultPlan plan(at);
    Lines log;
    std::optional<std::string> failure;
    {
      const Installed installed(plan);
      failure = operation.run(scene, log);
    }
    if (failure) {
      ++failed;
    } else {
      went_through.push_back(plan.describe());
    }
    check_after(operation, scene, plan, failure);
    check_recovery(operation, scene);
    if (testing::Test::HasFailure()) {
      ADD_FAILURE() << operation.name << ": stopped at fault point " << at << " of " << calls;
      return;
    }
  }
  std::printf("[ faults   ] %s: %d fault points tried, %d failed the operation\n", operation.name, calls, failed);
  for (const auto& line : went_through) std::printf("[ faults   ]   went through: %s\n", line.c_str());
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultSweep, testing::ValuesIn(operations()),
                         [](const testing::TestParamInfo<Operation>& info) {
                           std::string name = info.param.name;
                           std::erase(name, ' ');
                           return name;
                         });

}  // namespace
}  // namespace ck
