// What a backup costs where players live: a file system busy with another
// program's writes, a backup folder with a long history, conversion of an
// old ZIP backup, the backup after a play session, and how fast a stop ends
// a running backup, each next to restic and borg where they do the same.
//
//   build/bench/history_bench [--work DIR] [--gib N] [--repeat N] [--history N]
//                             [--only first|session|convert|history|stop]
//
// Every figure is the median of --repeat runs (default 3), printed with the
// cores this process may use (run it under `taskset -c 0,1` for a small
// machine) and the machine's load average.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/hex.hpp"
#include "bench/bench_process.hpp"
#include "bench/generated_world.hpp"
#include "platform/file.hpp"
#include "platform/sha256.hpp"
#include "storage/chunker.hpp"
#include "storage/deflate.hpp"
#include "storage/manifest.hpp"
#include "storage/snapshot.hpp"

namespace fs = std::filesystem;
using ck::bench::Clock;
using ck::bench::median;
using ck::bench::must_run;
using ck::bench::seconds_since;
using ck::bench::tree_bytes;

namespace {

// Decimal megabytes, while the buffers and the planned sizes written with shifts below count in
// powers of two.
constexpr double kMB = 1e6;

// Filled in by main before the first section runs and passed on as const, so the sections share
// the work folder and settings but cannot change them for each other.
struct Context {
  std::string cli;
  fs::path work;
  unsigned cores = 1;
  int repeat = 3;
  bool have_restic = false;
  bool have_borg = false;
};

// Flushes what earlier steps left unwritten, so that a timed run does not pay for it. It evicts
// nothing: file contents already in the page cache stay there, and later reads of the world can
// still come from memory.
void drop_dirty_pages() {
  (void)std::system("sync");
}

// A copy of the world written just now and not flushed: another program's
// dirty pages on the same file system.
void make_someone_elses_dirty_data(const fs::path& world, const fs::path& copy) {
  // The order matters. The old copy has to go first, since a copy without an overwrite option
  // fails on files that exist, and the flush comes before the copy so that the unwritten pages are
  // those of the copy alone.
  fs::remove_all(copy);
  drop_dirty_pages();
  fs::copy(world, copy, fs::copy_options::recursive);
}

double cairnkeep_backup(const Context& c, const fs::path& backups, const fs::path& world) {
  return must_run({c.cli, "--backup-dir", backups.string(), "backup", world.string()}, c.work).seconds;
}

double restic_backup(const Context& c, const fs::path& repo, const fs::path& world) {
  return must_run({"restic", "-r", repo.string(), "backup", world.string()}, c.work).seconds;
}

// restic refuses to initialise a repository that exists. Starting over also keeps the next backup
// a first one, since data already stored would be deduplicated and make it look fast.
void fresh_restic(const Context& c, const fs::path& repo) {
  fs::remove_all(repo);
  must_run({"restic", "-r", repo.string(), "init"}, c.work);
}

// n becomes part of the archive name, and borg refuses a name that is already in the repository,
// so a caller that keeps its repository has to pass a new number each time.
double borg_backup(const Context& c, const fs::path& repo, const fs::path& world, int n) {
  return must_run({"borg", "create", fmt::format("{}::b{}", repo.string(), n), world.string()}, c.work).seconds;
}

// Without encryption borg asks before it uses a repository it has not seen; the
// BORG_UNKNOWN_UNENCRYPTED_REPO_ACCESS_IS_OK variable that main sets answers for it, as nobody is
// there to reply.
void fresh_borg(const Context& c, const fs::path& repo) {
  fs::remove_all(repo);
  must_run({"borg", "init", "--encryption=none", repo.string()}, c.work);
}

void print_figure(const char* what, double seconds, const std::string& note = "") {
  fmt::print("  {:<52} {:>8.3f} s{}\n", what, seconds, note.empty() ? "" : "  " + note);
}

// Time to write `bytes` into one new file and make them durable.
double durable_write_seconds(const fs::path& path, std::uint64_t bytes) {
  // Random bytes, made before the clock starts, so that neither their generation nor a file system
  // that compresses blocks distorts the figure.
  std::vector<std::uint8_t> block(1 << 20);
  std::mt19937_64 random(7);
  for (auto& b : block) b = static_cast<std::uint8_t>(random());
  drop_dirty_pages();
  const auto start = Clock::now();
  auto file = ck::File::open(path, ck::File::Mode::CreateTruncate).value();
  // Writes whole blocks of 1 MiB, so the size is rounded up: 2500000 bytes take three blocks,
  // 3145728 bytes. The sync that follows is part of the measured time, because without it the data
  // might only have reached memory.
  for (std::uint64_t written = 0; written < bytes; written += block.size()) (void)file.write_all(block);
  (void)file.sync_data();
  (void)file.close();
  const double seconds = seconds_since(start);
  fs::remove(path);
  return seconds;
}

// Deflate-6 of region data on every usable core, as seconds for `bytes`.
double deflate_all_cores_seconds(const ck::bench::GeneratedWorld& plan, unsigned cores, double bytes) {
  std::vector<std::uint8_t> sample;
  // The size is tested before each file, so the sample may pass 64 MiB by part of one region, and
  // a smaller world is taken whole. Reading happens before the clock starts, which leaves
  // compression alone in the figure.
  for (const auto& region : plan.regions) {
    if (sample.size() >= (64U << 20)) break;
    std::ifstream in(region.path, std::ios::binary);
    sample.insert(sample.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const auto lengths = ck::chunk_lengths(sample);
  std::vector<std::uint8_t> out;
  const auto start = Clock::now();
  for (std::size_t offset = 0, i = 0; i < lengths.size(); offset += lengths[i], ++i) {
    (void)ck::deflate_buffer(std::span<const std::uint8_t>(sample.data() + offset, lengths[i]), out);
  }
  // One thread is measured and its rate multiplied by the cores, which assumes perfect scaling and
  // so gives a lower bound on the time. With 64 MB in 2 s on 4 cores the rate is 128 MB/s, and
  // 1024 MB would take 8 s.
  const double rate = static_cast<double>(sample.size()) / seconds_since(start);
  return bytes / (rate * cores);
}

// 1. First backup with and without another program's dirty data.
void first_backups(const Context& c, const ck::bench::GeneratedWorld& plan, const fs::path& world, double world_bytes) {
  fmt::print("\nFirst backup of the {:.0f} MB world (median of {}):\n", world_bytes / kMB, c.repeat);
  const fs::path backups = c.work / "first-backups";
  const fs::path dirty = c.work / "someone-else";
  std::vector<double> clean, busy, restic_clean, restic_busy, borg_clean, borg_busy;
  std::uint64_t stored = 0;
  // Clean and busy runs alternate within a round, so a machine that slows down over time affects
  // both medians alike. Backups and repositories are emptied before each run, or deduplication
  // would turn the second one into a repeat backup.
  for (int i = 0; i < c.repeat; ++i) {
    fs::remove_all(backups);
    drop_dirty_pages();
    clean.push_back(cairnkeep_backup(c, backups, world));
    // Read before the folder is emptied again: this is the amount of data the durable write probe
    // has to match.
    stored = tree_bytes(backups);
    fs::remove_all(backups);
    make_someone_elses_dirty_data(world, dirty);
    busy.push_back(cairnkeep_backup(c, backups, world));
    // Removed before the next tool starts, so that its pages do not compete with a run meant to be
    // clean.
    fs::remove_all(dirty);
    if (c.have_restic) {
      const fs::path repo = c.work / "restic-first";
      fresh_restic(c, repo);
      drop_dirty_pages();
      restic_clean.push_back(restic_backup(c, repo, world));
      fresh_restic(c, repo);
      make_someone_elses_dirty_data(world, dirty);
      restic_busy.push_back(restic_backup(c, repo, world));
      fs::remove_all(dirty);
      fs::remove_all(repo);
    }
    if (c.have_borg) {
      const fs::path repo = c.work / "borg-first";
      fresh_borg(c, repo);
      drop_dirty_pages();
      borg_clean.push_back(borg_backup(c, repo, world, 0));
      fresh_borg(c, repo);
      make_someone_elses_dirty_data(world, dirty);
      borg_busy.push_back(borg_backup(c, repo, world, 0));
      fs::remove_all(dirty);
      fs::remove_all(repo);
    }
  }
  fs::remove_all(backups);
  const double deflate_s = deflate_all_cores_seconds(plan, c.cores, world_bytes);
  const double durable_s = durable_write_seconds(c.work / "durable-probe", stored);
  // Compressing and writing can overlap, so the slower of the two sets the bound, not their sum.
  // With 8 s of compression and 3 s of writing the limit is 8 s, and a busy run of 10 s gives a
  // ratio of 1.25.
  const double limit = std::max(deflate_s, durable_s);
  const double clean_s = median(clean), busy_s = median(busy);
  print_figure("cairnkeep, clean page cache", clean_s);
  print_figure("cairnkeep, 1 GB of another program's dirty data", busy_s,
               fmt::format("{:.2f} x clean (goal <= 1.1)", busy_s / clean_s));
  print_figure(
      "machine limit", limit,
      fmt::format("max(Deflate-6 on {} cores {:.3f} s, {:.0f} MB made durable {:.3f} s); busy/limit {:.2f} "
                  "(goal <= 1.3), clean/limit {:.2f}",
                  c.cores, deflate_s, static_cast<double>(stored) / kMB, durable_s, busy_s / limit, clean_s / limit));
  if (c.have_restic) {
    print_figure("restic, clean", median(restic_clean),
                 fmt::format("cairnkeep/restic {:.2f}", clean_s / median(restic_clean)));
    print_figure("restic, dirty data", median(restic_busy),
                 fmt::format("cairnkeep/restic {:.2f}", busy_s / median(restic_busy)));
  }
  if (c.have_borg) {
    print_figure("borg, clean", median(borg_clean), fmt::format("cairnkeep/borg {:.2f}", clean_s / median(borg_clean)));
    print_figure("borg, dirty data", median(borg_busy),
                 fmt::format("cairnkeep/borg {:.2f}", busy_s / median(borg_busy)));
  }
  fmt::print("  clean runs:");
  for (double s : clean) fmt::print(" {:.2f}", s);
  fmt::print("; dirty runs:");
  for (double s : busy) fmt::print(" {:.2f}", s);
  fmt::print("\n");
}

// 2. The backup after a play session, next to restic and borg after the same change.
void session_backups(const Context& c, const ck::bench::GeneratedWorld& plan, const fs::path& world) {
  fmt::print(
      "\nBackup after a play session (a quarter of the chunks of every tenth region, the small files; median of {}):\n",
      c.repeat);
  const fs::path backups = c.work / "session-backups";
  const fs::path restic_repo = c.work / "restic-session";
  const fs::path borg_repo = c.work / "borg-session";
  fs::remove_all(backups);
  // Untimed, like the first restic and borg backups below: it fills the store, so that the timed
  // runs find the earlier state of the world there.
  cairnkeep_backup(c, backups, world);
  if (c.have_restic) {
    fresh_restic(c, restic_repo);
    restic_backup(c, restic_repo, world);
  }
  if (c.have_borg) {
    fresh_borg(c, borg_repo);
    borg_backup(c, borg_repo, world, 0);
  }
  std::vector<double> ours, restic, borg;
  // Counts from 1 for two reasons: write_world takes session 0 as an order to write the whole
  // world, and the borg archive numbered 0 exists already. The stores are kept between rounds, so
  // each round adds one session to them.
  for (int i = 1; i <= c.repeat; ++i) {
    // Regions 0, 10, 20 and so on get new content from three quarters of their chunks onwards: of
    // 400 chunks, 300 to 399 change. Small files are written again except those in the data
    // folder.
    ck::bench::write_world(plan, static_cast<std::uint32_t>(i), 10);
    drop_dirty_pages();
    ours.push_back(cairnkeep_backup(c, backups, world));
    if (c.have_restic) restic.push_back(restic_backup(c, restic_repo, world));
    if (c.have_borg) borg.push_back(borg_backup(c, borg_repo, world, i));
  }
  print_figure("cairnkeep (reads and checks every byte)", median(ours));
  if (c.have_restic)
    print_figure("restic", median(restic), fmt::format("cairnkeep/restic {:.2f}", median(ours) / median(restic)));
  if (c.have_borg)
    print_figure("borg (skips unchanged files unread)", median(borg),
                 fmt::format("cairnkeep/borg {:.2f} (goal <= 1.0)", median(ours) / median(borg)));
  // Session 0 rewrites all regions and small files; the sections after this one work on the same
  // world folder.
  ck::bench::write_world(plan);  // back to the first state
  fs::remove_all(backups);
  fs::remove_all(restic_repo);
  fs::remove_all(borg_repo);
}

// 3. Converting a ZIP of the world against a first backup of it.
void conversion(const Context& c, const fs::path& world, double world_bytes) {
  fmt::print("\nConverting a ZIP of the world (median of {}):\n", c.repeat);
  const fs::path zip = c.work / "World.zip";
  // zip adds to an archive that exists, so a leftover would mix old entries with the new ones.
  fs::remove(zip);
  // Changing into the world first makes the entry names relative to it, without the work folder in
  // front.
  const auto zipped =
      must_run({"sh", "-c", fmt::format("cd '{}' && zip -q -r -6 '{}' .", world.string(), zip.string())}, c.work);
  fmt::print("  ZIP of {:.0f} MB made by Info-ZIP in {:.1f} s ({:.0f} MB)\n", world_bytes / kMB, zipped.seconds,
             static_cast<double>(fs::file_size(zip)) / kMB);
  const fs::path backups = c.work / "convert-backups";
  std::vector<double> converts, firsts;
  for (int i = 0; i < c.repeat; ++i) {
    fs::remove_all(backups);
    const fs::path place = backups / "game-0000000000000000" / "World" / "World.zip";
    fs::create_directories(place.parent_path());
    // A link costs no copying and leaves the archive under its first name for the next round. It
    // needs both names on one file system, which holds as both lie below the work folder.
    fs::create_hard_link(zip, place);  // conversion deletes its ZIP
    drop_dirty_pages();
    converts.push_back(must_run({c.cli, "--backup-dir", backups.string(), "convert"}, c.work).seconds);
    // A ZIP that is still there means nothing was converted, and the time taken would say nothing,
    // so the run ends here.
    if (fs::exists(place)) {
      std::fprintf(stderr, "the ZIP was not converted\n");
      std::exit(1);
    }
    fs::remove_all(backups);
    drop_dirty_pages();
    firsts.push_back(cairnkeep_backup(c, backups, world));
  }
  fs::remove_all(backups);
  fs::remove(zip);
  print_figure(
      "cairnkeep convert", median(converts),
      fmt::format("{:.2f} x first backup {:.3f} s (goal <= 1.3)", median(converts) / median(firsts), median(firsts)));
}

// 4. A 12 MB world backed up into an empty folder and into one holding
// `history` restore points of the big world (each a session apart: 2 % of
// its chunks new), each followed by the prune every backup ends with.
void history(const Context& c, const fs::path& big_world, int history) {
  fmt::print(
      "\nBackup of a 12 MB world, empty backup folder against {} restore points of the big world "
      "(median of {}):\n",
      history, std::max(c.repeat, 5));
  const fs::path small_world = c.work / "small-game" / "saves" / "Small";
  const auto plan = ck::bench::plan_world(small_world, 12ULL << 20);
  ck::bench::write_world(plan);
  // Five runs at least, even with a smaller --repeat; the heading above applies the same rule.
  const int runs = std::max(c.repeat, 5);
  const fs::path empty = c.work / "history-empty";
  std::vector<double> into_empty;
  for (int i = 0; i < runs; ++i) {
    fs::remove_all(empty);
    drop_dirty_pages();
    into_empty.push_back(cairnkeep_backup(c, empty, small_world));
  }
  fs::remove_all(empty);

  // The long history: one real backup of the big world, its store, and
  // `history` manifests made from its manifest.
  const fs::path full = c.work / "history-full";
  fs::remove_all(full);
  // The output of the command is taken whole as the path of the new restore point, and its folder
  // is where the made-up manifests go.
  const std::string real = must_run({c.cli, "--backup-dir", full.string(), "backup", big_world.string()}, c.work).out;
  const auto manifest = ck::read_manifest(real).value();
  const fs::path folder = fs::path(real).parent_path();
  // Only the manifest goes, after it has been read. The stored chunks stay, so the unchanged
  // entries of the variants still refer to real data.
  fs::remove(real);
  std::mt19937_64 random(9);
  std::uint64_t chunks = 0;
  for (int k = 0; k < history; ++k) {
    // Each variant starts from the real manifest, so changes do not add up: every one differs from
    // it in about 2 % of its chunks, some 200 of 10000. The fixed seed gives the same choices on
    // each run over the same manifest.
    ck::SnapshotManifest variant = manifest;
    for (auto& file : variant.files) {
      for (auto& chunk : file.chunks) {
        if (random() % 50 == 0) {
          // A random digest names a chunk that was never stored. That is enough here, as these
          // points are there to be read as history and none is restored.
          std::array<std::uint8_t, 32> digest{};
          for (auto& b : digest) b = static_cast<std::uint8_t>(random());
          chunk.sha256 = ck::to_lower_hex(digest);
        }
      }
      // Counted on the first variant alone: only digests change, so the others have the same
      // number of chunks.
      if (k == 0) chunks += file.chunks.size();
    }
    (void)ck::write_manifest(variant, folder / fmt::format("World {:04} hrs.ckp", k));
  }
  fmt::print("  history: {} manifests of {} chunks each, {:.0f} MB of manifests\n", history, chunks,
             static_cast<double>(tree_bytes(folder)) / kMB);
  drop_dirty_pages();
  // Timed apart from the later runs, since it meets manifests no earlier run has read; in the
  // median it would blur the cost of the usual case.
  const double first_into_full = cairnkeep_backup(c, full, small_world);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // settled: the cache may vouch for the new manifest
  std::vector<double> into_full;
  for (int i = 0; i < runs; ++i) {
    drop_dirty_pages();
    into_full.push_back(cairnkeep_backup(c, full, small_world));
  }
  fs::remove_all(full);
  // The goal allows a fifth more than the empty folder plus a fixed 50 ms, which keeps it
  // reachable when the base is small: with 0.5 s into the empty folder, the long history may take
  // up to 0.65 s.
  const double e = median(into_empty), f = median(into_full);
  print_figure("into an empty folder", e);
  print_figure("into the long history, first (every manifest read)", first_into_full);
  print_figure("into the long history, later (cache)", f,
               fmt::format("goal <= 1.2 x {:.3f} + 0.050 = {:.3f}: {}", e, 1.2 * e + 0.05,
                           f <= 1.2 * e + 0.05 ? "met" : "NOT met"));
}

// Reads from the start on each call. A file that does not exist yet gives false, and a last line
// still without its newline is searched too.
bool contains_line(const fs::path& file, std::string_view text) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Looks every 20 ms, so a line is noticed with up to about that delay. False means that the time
// ran out.
bool wait_for_line(const fs::path& file, std::string_view text, double timeout_s) {
  const auto start = Clock::now();
  while (seconds_since(start) < timeout_s) {
    if (contains_line(file, text)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// 5. How long `cairnkeep-cli monitor` takes to end after SIGTERM in the
// middle of the first backup of the big world.
void stop_latency(const Context& c, const fs::path& world, double after_s) {
  fmt::print("\nStopping the monitor (SIGTERM) {:.1f} s into a first backup of the big world (median of {}):\n",
             after_s, c.repeat);
  // Two levels up from the world, past the saves folder, is the game folder that the monitor
  // expects.
  const fs::path game = world.parent_path().parent_path();
  // APPDATA is set before the monitor starts because a child inherits the environment of that
  // moment.
  const fs::path appdata = c.work / "appdata";
  fs::create_directories(appdata);
  ::setenv("APPDATA", appdata.c_str(), 1);
  std::vector<double> latencies;
  int committed = 0;
  for (int i = 0; i < c.repeat; ++i) {
    const fs::path backups = c.work / "stop-backups";
    fs::remove_all(backups);
    const fs::path out = c.work / "monitor.out";
    // The game holds the world open, then closes it.
    const int lock_fd = ::open((world / "session.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Zeroed start and length mean the lock covers the whole file, and this kind of lock requires
    // a zero l_pid. It belongs to the open file description, so closing the descriptor releases
    // it; O_CLOEXEC keeps the monitor from inheriting it and holding the world open itself.
    struct flock hold {};
    hold.l_type = F_WRLCK;
    hold.l_whence = SEEK_SET;
    (void)::fcntl(lock_fd, F_OFD_SETLK, &hold);
    const pid_t pid =
        ck::bench::start_child({c.cli, "--backup-dir", backups.string(), "monitor", "--game-dir", game.string()}, out);
    // The lock may be released only after the monitor has reported the world as active; otherwise
    // there would be no session whose end starts a backup.
    if (!wait_for_line(out, "Detected active world", 30)) {
      std::fprintf(stderr, "the monitor never saw the world in use\n");
      std::exit(1);
    }
    ::close(lock_fd);
    if (!wait_for_line(out, "World session ended", 30)) {
      std::fprintf(stderr, "the monitor never saw the session end\n");
      std::exit(1);
    }
    // Counted from the moment the end of the session shows up in the output, to let the backup get
    // under way.
    std::this_thread::sleep_for(std::chrono::duration<double>(after_s));
    const auto start = Clock::now();
    ::kill(pid, SIGTERM);
    (void)ck::bench::wait_child(pid);
    latencies.push_back(seconds_since(start));
    // Such a run may not have been stopped in the middle of a backup, so its latency says less;
    // the count is printed beside the median to show how many there were.
    if (contains_line(out, "Backup complete")) ++committed;
    fs::remove_all(backups);
  }
  print_figure("SIGTERM to exit", median(latencies),
               fmt::format("goal <= 1 s; {} of {} runs had finished their backup first", committed, c.repeat));
}

}  // namespace

int main(int argc, char** argv) {
  Context c;
  c.work = fs::temp_directory_path() / "cairnkeep-history-bench";
  double gib = 1.0;
  int history_points = 500;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Each option needs a value after it. One that comes last without a value fails every test and
    // ends in the usage message, like an unknown option.
    if (a == "--work" && i + 1 < argc)
      c.work = argv[++i];
    else if (a == "--gib" && i + 1 < argc)
      gib = std::atof(argv[++i]);
    else if (a == "--repeat" && i + 1 < argc)
      c.repeat = std::max(1, std::atoi(argv[++i]));
    else if (a == "--history" && i + 1 < argc)
      history_points = std::max(1, std::atoi(argv[++i]));
    else if (a == "--only" && i + 1 < argc)
      only = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--work DIR] [--gib N] [--repeat N] [--history N] [--only SECTION]\n", argv[0]);
      return 2;
    }
  }
  c.cli = CAIRNKEEP_CLI_PATH;
  c.cores = ck::bench::usable_cores();
  c.have_restic = std::system("restic version >/dev/null 2>&1") == 0;
  c.have_borg = std::system("borg --version >/dev/null 2>&1") == 0;
  // The work folder belongs to the benchmark: whatever it holds is deleted here and again at the
  // end, so --work must name a folder that can be lost.
  fs::remove_all(c.work);
  fs::create_directories(c.work);
  ::setenv("RESTIC_PASSWORD", "bench", 1);
  ::setenv("RESTIC_CACHE_DIR", (c.work / "restic-cache").c_str(), 1);
  ::setenv("BORG_BASE_DIR", (c.work / "borg-base").c_str(), 1);
  ::setenv("BORG_UNKNOWN_UNENCRYPTED_REPO_ACCESS_IS_OK", "yes", 1);

  fmt::print("Cairnkeep history benchmark: {} usable cores, load average {:.1f} at the start, work folder {}\n",
             c.cores, ck::bench::load_average(), c.work.string());
  if (!c.have_restic || !c.have_borg) fmt::print("restic or borg missing: scripts/bench.sh installs them\n");
  const fs::path world = c.work / "game" / "saves" / "World";
  // The plan works with an estimated size per chunk, so --gib, counted in units of 1e9 bytes, is
  // only a target; the real size is measured once the world is written.
  const auto plan = ck::bench::plan_world(world, static_cast<std::uint64_t>(gib * 1e9));
  ck::bench::write_world(plan);
  const double world_bytes = static_cast<double>(tree_bytes(world));

  // Without --only each section runs. They share the world, so a section that changes it has to
  // put it back before the next.
  const auto wanted = [&](std::string_view section) { return only.empty() || only == section; };
  if (wanted("first")) first_backups(c, plan, world, world_bytes);
  if (wanted("session")) session_backups(c, plan, world);
  if (wanted("convert")) conversion(c, world, world_bytes);
  if (wanted("history")) history(c, world, history_points);
  if (wanted("stop")) stop_latency(c, world, 0.5);
  fmt::print("\nLoad average at the end: {:.1f}\n", ck::bench::load_average());
  fs::remove_all(c.work);
  return 0;
}
