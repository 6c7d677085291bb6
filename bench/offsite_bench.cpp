// What off-site copies cost, measured with the real cairnkeep-cli and rclone:
//
//   build/bench/offsite_bench [--work DIR] [--gib N] [--repeat N] [--objects N]
//                             [--only first|session|empty]
//
//  first    the first sync of a generated world's backup folder (1 GB) to a
//           folder on the same disk and to an SFTP server on loopback
//           (`rclone serve sftp`), each against `rclone copy` of the same
//           folder to the same place (goal: <= 1.2 x);
//  session  the bytes a sync sends after a play session against the bytes
//           the session's backup added to the store (goal: <= 1.1 x);
//  empty    a sync with nothing to send while the target holds N objects
//           (10,000): with the record of the last sync, and with the target
//           listed again (--refresh), to a folder and over SFTP (goal: <= 1 s).
//
// Every time is the median of --repeat runs (3), with the cores this process
// may use and the load average. Needs rclone (scripts/install-deps.sh).
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_process.hpp"
#include "bench/generated_world.hpp"

namespace fs = std::filesystem;
using ck::bench::median;
using ck::bench::must_run;

extern char** environ;

namespace {

constexpr double kMB = 1e6;

struct Context {
  std::string cli;
  fs::path work;
  int repeat = 3;
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a command and returns its whole standard output.
std::string output_of(const std::vector<std::string>& args, const Context& c) {
  const fs::path out = c.work / "output.txt";
  const pid_t pid = ck::bench::start_child(args, out);
  if (ck::bench::wait_child(pid) != 0) {
    std::fprintf(stderr, "failed: %s\n", args.front().c_str());
    std::exit(1);
  }
  return read_text(out);
}

void set_target(const Context& c, const std::string& target) {
  must_run({c.cli, "config", "set", "offsite.target", target}, c.work);
}

// A sync's JSON report and its wall time.
struct Synced {
  double seconds = 0;
  nlohmann::json report;
};

Synced sync(const Context& c, const fs::path& backups, bool refresh = false) {
  std::vector<std::string> args{c.cli, "--backup-dir", backups.string(), "sync", "--json"};
  if (refresh) args.push_back("--refresh");
  const auto start = ck::bench::Clock::now();
  const std::string out = output_of(args, c);
  Synced synced;
  synced.seconds = ck::bench::seconds_since(start);
  synced.report = nlohmann::json::parse(out);
  if (!synced.report["problem"].is_null()) {
    std::fprintf(stderr, "sync failed: %s\n", synced.report["problem"].get<std::string>().c_str());
    std::exit(1);
  }
  return synced;
}

double rclone_copy(const Context& c, const fs::path& from, const std::string& to) {
  return must_run({"rclone", "copy", from.string(), to, "--exclude", "/.cairnkeep-offsite/**"}, c.work).seconds;
}

void flush_disk() {
  (void)std::system("sync");
}

// `rclone serve sftp` of a folder on loopback, a remote "bench" for it in
// the benchmark's rclone configuration.
class SftpServer {
 public:
  SftpServer(const Context& c, const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path log = c.work / "sftp.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{"rclone",         "serve",         "sftp",        "--addr",
                                  "127.0.0.1:0",    "--user",        "bench",       "--pass",
                                  "bench password", folder.string(), "--cache-dir", (c.work / "rclone-cache").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnp(&pid_, "rclone", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
    for (int i = 0; i < 500 && port_ == 0; ++i) {
      std::smatch match;
      const std::string said = read_text(log);
      if (std::regex_search(said, match, listening)) port_ = std::stoi(match[1]);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (port_ == 0) {
      std::fprintf(stderr, "rclone serve sftp did not start: %s\n", read_text(log).c_str());
      std::exit(1);
    }
    const std::string obscured = output_of({"rclone", "obscure", "bench password"}, c);
    std::ofstream config(c.work / "rclone.conf", std::ios::trunc);
    config << "[bench]\ntype = sftp\nhost = 127.0.0.1\nport = " << port_ << "\nuser = bench\npass = " << obscured;
  }
  ~SftpServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  SftpServer(const SftpServer&) = delete;
  SftpServer& operator=(const SftpServer&) = delete;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

void print_ratio(std::string_view what, double ours, double theirs, double theirs_flushed = 0) {
  fmt::print("  {:<40} {:6.2f} s   rclone copy {:6.2f} s   ratio {:.2f} (goal <= 1.2)\n", what, ours, theirs,
             ours / theirs);
  if (theirs_flushed > 0) {
    // A sync flushes every file before the restore point that names it; rclone
    // leaves them in memory. The fair comparison for a disk that may be
    // unplugged next: rclone copy, then the target's file system flushed.
    fmt::print("  {:<40} {:6.2f} s   rclone copy + sync -f {:6.2f} s   ratio {:.2f}\n", "  (both on disk)", ours,
               theirs_flushed, ours / theirs_flushed);
  }
}

// 1. The first sync against rclone copy of the same folder.
void first_syncs(const Context& c, const fs::path& backups, double store_bytes) {
  fmt::print("\nFirst sync of a backup folder of {:.0f} MB (median of {}):\n", store_bytes / kMB, c.repeat);
  std::vector<double> ours, theirs, theirs_flushed;
  const fs::path folder = c.work / "folder-target";
  for (int i = 0; i < c.repeat; ++i) {
    fs::remove_all(folder);
    fs::remove_all(backups / ".cairnkeep-offsite");
    fs::create_directories(folder);
    set_target(c, folder.string());
    flush_disk();
    ours.push_back(sync(c, backups).seconds);
    fs::remove_all(folder);
    flush_disk();
    theirs.push_back(rclone_copy(c, backups, folder.string()));
    fs::remove_all(folder);
    flush_disk();
    const auto start = ck::bench::Clock::now();
    rclone_copy(c, backups, folder.string());
    must_run({"sync", "-f", folder.string()}, c.work);
    theirs_flushed.push_back(ck::bench::seconds_since(start));
  }
  print_ratio("to a folder on the same disk", median(ours), median(theirs), median(theirs_flushed));

  ours.clear();
  theirs.clear();
  // A fresh path each time: files removed behind the server's back would
  // stay in its directory cache.
  SftpServer server(c, c.work / "sftp-root");
  for (int i = 0; i < c.repeat; ++i) {
    fs::remove_all(backups / ".cairnkeep-offsite");
    set_target(c, fmt::format("bench:ours-{}", i));
    flush_disk();
    ours.push_back(sync(c, backups).seconds);
    flush_disk();
    theirs.push_back(rclone_copy(c, backups, fmt::format("bench:rclone-{}", i)));
  }
  print_ratio("to SFTP on loopback (rclone serve sftp)", median(ours), median(theirs));
  fs::remove_all(c.work / "sftp-root");
  fs::remove_all(folder);
}

std::set<std::string> store_files(const fs::path& backups) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(backups / ".cairnkeep-store")) {
    if (entry.is_regular_file()) files.insert(entry.path().string());
  }
  return files;
}

// 2. What a sync sends after a play session.
void session_sync(const Context& c, const ck::bench::GeneratedWorld& plan, const fs::path& world,
                  const fs::path& backups) {
  fmt::print("\nAfter a play session (a quarter of the chunks of every tenth region, the small files):\n");
  const fs::path folder = c.work / "session-target";
  fs::remove_all(folder);
  fs::remove_all(backups / ".cairnkeep-offsite");
  fs::create_directories(folder);
  set_target(c, folder.string());
  sync(c, backups);
  for (int session = 1; session <= c.repeat; ++session) {
    const auto before = store_files(backups);
    ck::bench::write_world(plan, static_cast<std::uint32_t>(session), 10);
    must_run({c.cli, "--backup-dir", backups.string(), "backup", world.string()}, c.work);
    std::uint64_t added = 0;
    for (const auto& file : store_files(backups)) {
      if (!before.contains(file)) added += fs::file_size(file);
    }
    const Synced synced = sync(c, backups);
    const auto sent = synced.report["bytes_sent"].get<std::uint64_t>();
    fmt::print(
        "  session {}: the backup added {:.1f} MB to the store; the sync sent {:.1f} MB ({} objects, {} "
        "restore point) in {:.2f} s: {:.3f} x (goal <= 1.1)\n",
        session, static_cast<double>(added) / kMB, static_cast<double>(sent) / kMB,
        synced.report["objects_sent"].get<int>(), synced.report["manifests_sent"].get<int>(), synced.seconds,
        static_cast<double>(sent) / static_cast<double>(added));
  }
  ck::bench::write_world(plan);
  fs::remove_all(folder);
}

// 3. Nothing to send, many objects on the target.
void empty_syncs(const Context& c, std::size_t objects) {
  fmt::print("\nA sync with nothing to send, {} objects on the target (median of {}):\n", objects, c.repeat);
  // One chunk per file: files below the chunker's 32 KiB minimum, each its own bytes.
  const fs::path world = c.work / "game" / "saves" / "Many";
  ck::bench::write_bytes(world / "level.dat", std::vector<std::uint8_t>(100, 1));
  std::mt19937_64 random(7);
  for (std::size_t i = 0; i < objects; ++i) {
    std::vector<std::uint8_t> bytes(8000);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    ck::bench::write_bytes(world / "region" / fmt::format("f{:05}.dat", i), bytes);
  }
  const fs::path backups = c.work / "many-backups";
  fs::remove_all(backups);
  must_run({c.cli, "--backup-dir", backups.string(), "backup", world.string()}, c.work);
  const auto measure = [&](const std::string& name, const std::string& target) {
    set_target(c, target);
    fs::remove_all(backups / ".cairnkeep-offsite");
    const Synced first = sync(c, backups);
    std::vector<double> trusted, listed;
    for (int i = 0; i < c.repeat; ++i) {
      trusted.push_back(sync(c, backups).seconds);
      const Synced refreshed = sync(c, backups, true);
      if (refreshed.report["objects_sent"].get<int>() != 0) std::exit(1);
      listed.push_back(refreshed.seconds);
    }
    fmt::print(
        "  {:<28} {} objects sent first; then nothing: {:.3f} s with the last sync's record, {:.3f} s "
        "listing the target (goal <= 1 s)\n",
        name, first.report["objects_sent"].get<int>(), median(trusted), median(listed));
  };
  fs::create_directories(c.work / "many-folder");
  measure("to a folder", (c.work / "many-folder").string());
  {
    SftpServer server(c, c.work / "many-sftp");
    measure("to SFTP on loopback", "bench:many");
  }
  fs::remove_all(backups);
  fs::remove_all(world);
}

}  // namespace

int main(int argc, char** argv) {
  Context c;
  c.work = fs::temp_directory_path() / "cairnkeep-offsite-bench";
  double gib = 1.0;
  std::size_t objects = 10000;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--work" && i + 1 < argc)
      c.work = argv[++i];
    else if (a == "--gib" && i + 1 < argc)
      gib = std::atof(argv[++i]);
    else if (a == "--repeat" && i + 1 < argc)
      c.repeat = std::max(1, std::atoi(argv[++i]));
    else if (a == "--objects" && i + 1 < argc)
      objects = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
    else if (a == "--only" && i + 1 < argc)
      only = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--work DIR] [--gib N] [--repeat N] [--objects N] [--only SECTION]\n", argv[0]);
      return 2;
    }
  }
  if (std::system("rclone version >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "rclone is missing: scripts/install-deps.sh installs it\n");
    return 1;
  }
  c.cli = CAIRNKEEP_CLI_PATH;
  fs::remove_all(c.work);
  fs::create_directories(c.work);
  // Settings and rclone's configuration of the benchmark's own.
  ::setenv("APPDATA", (c.work / "appdata").c_str(), 1);
  ::setenv("RCLONE_CONFIG", (c.work / "rclone.conf").c_str(), 1);
  std::ofstream(c.work / "rclone.conf").flush();

  fmt::print("Cairnkeep off-site benchmark: {} usable cores, load average {:.1f}, work folder {}\n",
             ck::bench::usable_cores(), ck::bench::load_average(), c.work.string());
  const auto wanted = [&](std::string_view section) { return only.empty() || only == section; };
  if (wanted("first") || wanted("session")) {
    const fs::path world = c.work / "game" / "saves" / "World";
    const auto plan = ck::bench::plan_world(world, static_cast<std::uint64_t>(gib * 1e9));
    ck::bench::write_world(plan);
    const fs::path backups = c.work / "backups";
    must_run({c.cli, "--backup-dir", backups.string(), "backup", world.string()}, c.work);
    const double store_bytes = static_cast<double>(ck::bench::tree_bytes(backups));
    if (wanted("first")) first_syncs(c, backups, store_bytes);
    if (wanted("session")) session_sync(c, plan, world, backups);
    fs::remove_all(c.work / "game");
    fs::remove_all(backups);
  }
  if (wanted("empty")) empty_syncs(c, objects);
  fmt::print("\nLoad average at the end: {:.1f}\n", ck::bench::load_average());
  fs::remove_all(c.work);
  return 0;
}
