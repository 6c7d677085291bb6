// The storage benchmark: single-core rates of the building blocks, whole
// backups and extraction of a generated world of at least 1 GiB by
// cairnkeep-cli next to restic on the same world, storage growth per play
// session, and the peak memory of a backup that holds a 5 GiB file.
//
//   build/bench/snapshot_bench [--work DIR] [--gib N] [--keep]
//
// Every figure is printed with the machine's core count; whole-backup rates
// are also printed as a fraction of the machine's limit for that work.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_process.hpp"
#include "bench/generated_world.hpp"
#include "platform/file.hpp"
#include "platform/sha256.hpp"
#include "storage/chunker.hpp"
#include "storage/deflate.hpp"
#include "storage/object_store.hpp"
#include "storage/store_layout.hpp"

namespace fs = std::filesystem;
using ck::bench::Clock;
using ck::bench::must_run;
using ck::bench::seconds_since;
using ck::bench::tree_bytes;

namespace {

// Rates and sizes print in decimal megabytes, while --gib and the sample cap count in binary
// units: 1.1 GiB is 1181.1 MB here.
constexpr double kMB = 1e6;

// A file that cannot be opened gives an empty vector rather than an error, since the stream
// iterators then start at the end.
std::vector<std::uint8_t> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces `to` as a whole: the old tree goes first, so files that `from` lacks do not linger from
// the previous copy. The parent is made separately because fs::copy creates only the last folder
// of the path.
void copy_tree(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to.parent_path());
  fs::copy(from, to, fs::copy_options::recursive);
  // Fixtures are read-only; the copy must be writable to be replaced later.
  for (auto& entry : fs::recursive_directory_iterator(to)) {
    // perm_options::add keeps the other mode bits. Folders need the write bit as well as files,
    // since on POSIX removing an entry takes write permission on the folder that holds it.
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
  }
}

// For 200,000,000 bytes in 0.5 s this prints 400.0 MB/s. The note follows the closing bracket
// directly, so callers start it with their own spaces.
void print_rate(const char* what, double bytes, double seconds, const char* note = "") {
  fmt::print("  {:<34} {:>9.1f} MB/s  ({:.3f} s for {:.1f} MB){}\n", what, bytes / kMB / seconds, seconds, bytes / kMB,
             note);
}

}  // namespace

// The stages build on each other and must keep their order. The single-core rates become the
// limits that the whole-world backups are compared with, and the store those backups leave is the
// baseline for the play-session growth. Returns 2 for bad arguments and 1 when an object cannot be
// written.
int main(int argc, char** argv) {
  fs::path work = fs::temp_directory_path() / "cairnkeep-bench";
  double gib = 1.1;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that takes a value matches only when another argument follows, so a trailing
    // "--work" ends in the usage text.
    if (a == "--work" && i + 1 < argc)
      work = argv[++i];
    else if (a == "--gib" && i + 1 < argc)
      gib = std::atof(argv[++i]);
    else if (a == "--keep")
      keep = true;
    else {
      std::fprintf(stderr, "usage: %s [--work DIR] [--gib N] [--keep]\n", argv[0]);
      return 2;
    }
  }
  const std::string cli = CAIRNKEEP_CLI_PATH;
  const fs::path fixtures = CAIRNKEEP_FIXTURES_DIR;
  // hardware_concurrency may return 0 when the count is unknown; a limit of 0 would then be a
  // divisor in the percentages below.
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
  // The shell's exit status is 0 only when restic was found and ran, so this doubles as the test
  // for its presence.
  const bool have_restic = std::system("restic version >/dev/null 2>&1") == 0;
  // Whatever folder --work names is deleted with its contents. Objects left by an earlier run
  // would otherwise make the first backup look faster and smaller than it is.
  fs::remove_all(work);
  fs::create_directories(work);
  ::setenv("RESTIC_PASSWORD", "bench", 1);
  ::setenv("RESTIC_CACHE_DIR", (work / "restic-cache").c_str(), 1);

  fmt::print("Cairnkeep storage benchmark: {} cores, Deflate on {}, work folder {}\n", cores,
             ck::deflate_backend_name(), work.string());

  // The world: games/<game>/saves/World, as the monitor would see it.
  const fs::path world = work / "game" / "saves" / "World";
  // The time printed for the world covers planning, writing and the size walk of tree_bytes,
  // because the clock is read only in the print call.
  auto start = Clock::now();
  // The product is truncated to whole bytes: 1.1 GiB becomes 1,181,116,006. The plan is kept, as
  // it is written again later to play a session.
  const auto plan = ck::bench::plan_world(world, static_cast<std::uint64_t>(gib * 1024 * 1024 * 1024));
  ck::bench::write_world(plan);
  // Measured on disk rather than taken from the requested size, because every whole-world rate
  // below divides this figure by a run time.
  const double world_bytes = static_cast<double>(tree_bytes(world));
  fmt::print("Generated world: {} region files + {} small files, {:.1f} MB, in {:.1f} s\n", plan.regions.size(),
             plan.small_files.size(), world_bytes / kMB, seconds_since(start));

  // ---- Building blocks, one core, on region data held in memory.
  std::vector<std::uint8_t> sample;
  // Takes whole region files until the sample holds at least 128 MiB. The size is tested before
  // each file, so the sample can overshoot by part of the last one, and a small world gives a
  // smaller sample.
  for (const auto& region : plan.regions) {
    if (sample.size() >= (128U << 20)) break;
    const auto bytes = read_whole(region.path);
    sample.insert(sample.end(), bytes.begin(), bytes.end());
  }
  const double sample_bytes = static_cast<double>(sample.size());
  fmt::print("\nOne core, {:.1f} MB of region data in memory:\n", sample_bytes / kMB);

  start = Clock::now();
  // The chunker returns lengths, not positions; the loop that fills `chunks` turns them into
  // spans.
  const auto lengths = ck::chunk_lengths(sample);
  const double chunk_s = seconds_since(start);
  print_rate("chunker", sample_bytes, chunk_s, fmt::format("  {} chunks", lengths.size()).c_str());

  start = Clock::now();
  (void)ck::sha256_hex(sample);
  const double sha_s = seconds_since(start);
  print_rate("SHA-256", sample_bytes, sha_s);

  std::vector<std::span<const std::uint8_t>> chunks;
  // The offset grows by the current length before i moves on: lengths 3, 5 and 4 give spans at 0,
  // 3 and 8. The spans borrow the memory of `sample`, so it must not grow or be freed while they
  // are in use.
  for (std::size_t offset = 0, i = 0; i < lengths.size(); offset += lengths[i], ++i) {
    chunks.emplace_back(sample.data() + offset, lengths[i]);
  }
  // Each chunk keeps its own output buffer because the Inflate stage reads them all back.
  std::vector<std::vector<std::uint8_t>> compressed(chunks.size());
  start = Clock::now();
  double compressed_bytes = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    (void)ck::deflate_buffer(chunks[i], compressed[i]);
    compressed_bytes += static_cast<double>(compressed[i].size());
  }
  const double deflate_s = seconds_since(start);
  // The ratio is compressed size over original size: 100 MB that shrinks to 40 MB prints 0.400.
  print_rate("Deflate level 6", sample_bytes, deflate_s,
             fmt::format("  ratio {:.3f}", compressed_bytes / sample_bytes).c_str());

  // One buffer of the largest chunk length serves all chunks, so no allocation is timed. Taking
  // the first chunks[i].size() bytes of it requires that no chunk is longer than kMaxChunkLength.
  std::vector<std::uint8_t> inflated(ck::kMaxChunkLength);
  start = Clock::now();
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    (void)ck::inflate_buffer(compressed[i], std::span(inflated).first(chunks[i].size()));
  }
  const double inflate_s = seconds_since(start);
  print_rate("Inflate", sample_bytes, inflate_s);

  start = Clock::now();
  // Reads the same region files in the same order as the sample, which has already brought them
  // into the page cache. The bytes are counted afresh so that the rate rests on what was really
  // read.
  double read_bytes = 0;
  {
    std::vector<std::uint8_t> block(256 * 1024);
    for (const auto& region : plan.regions) {
      if (read_bytes >= sample_bytes) break;
      auto file = ck::File::open(region.path, ck::File::Mode::Read).value();
      while (true) {
        const std::size_t n = file.read(block).value();
        if (n == 0) break;
        read_bytes += static_cast<double>(n);
      }
    }
  }
  const double read_s = seconds_since(start);
  print_rate("read (page cache)", read_bytes, read_s);

  const fs::path micro_store = work / "micro-store";
  std::vector<std::string> digests;
  // The digests are worked out before the clock starts, so the write figure does not include this
  // hashing.
  for (const auto& chunk : chunks) digests.push_back(ck::sha256_hex(chunk).value());
  start = Clock::now();
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (auto w = ck::write_object(ck::object_path(micro_store, digests[i]), digests[i], chunks[i]); !w) {
      fmt::print(stderr, "write_object: {}\n", w.error().message);
      return 1;
    }
  }
  const double write_s = seconds_since(start);
  print_rate("object write (with flush)", sample_bytes, write_s);
  start = Clock::now();
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    (void)ck::verify_object(ck::object_path(micro_store, digests[i]), digests[i], chunks[i].size());
  }
  const double verify_s = seconds_since(start);
  print_rate("object verify", sample_bytes, verify_s);
  fs::remove_all(micro_store);

  // The machine's limits for whole backups: every core compressing (first
  // backup); every core reading, hashing twice and inflating (unchanged).
  const double deflate_rate = sample_bytes / deflate_s;
  // If one core deflates 50 MB/s, 8 cores give a limit of 400 MB/s, and a first backup at 300 MB/s
  // prints as 75% of it.
  const double first_limit = cores * deflate_rate;
  // The steps run one after another on a core, so their times per byte add up, not their rates.
  // With reading at 2000, SHA-256 at 1000 and Inflate at 500 MB/s, that is 1 / (0.0005 + 0.002 +
  // 0.002), or about 222 MB/s.
  const double unchanged_core =
      1.0 / (1.0 / (read_bytes / read_s) + 2.0 / (sample_bytes / sha_s) + 1.0 / (sample_bytes / inflate_s));
  const double unchanged_limit = cores * unchanged_core;
  // Extraction does the same work as an unchanged backup, plus writing.
  const double extract_limit = unchanged_limit;

  // ---- Whole snapshots through the command line, then restic.
  fmt::print("\nWhole world, {:.1f} MB, {} cores:\n", world_bytes / kMB, cores);
  const fs::path backups = work / "backups";
  const auto first = must_run({cli, "--backup-dir", backups.string(), "backup", world.string()}, work);
  const double first_rate = world_bytes / first.seconds;
  fmt::print("  {:<34} {:>9.1f} MB/s  ({:.2f} s)  {:.0f}% of the limit ({:.0f} MB/s = {} cores x Deflate-6)\n",
             "cairnkeep first backup", first_rate / kMB, first.seconds, 100 * first_rate / first_limit,
             first_limit / kMB, cores);
  // Taken between the two backups, so the store size printed further down belongs to the first one
  // alone.
  const double stored_after_first = static_cast<double>(tree_bytes(backups));
  // The world has not changed since the first backup, which is why this run is held against the
  // unchanged limit and not the Deflate one.
  const auto second = must_run({cli, "--backup-dir", backups.string(), "backup", world.string()}, work);
  const double second_rate = world_bytes / second.seconds;
  fmt::print(
      "  {:<34} {:>9.1f} MB/s  ({:.2f} s)  {:.0f}% of the limit ({:.0f} MB/s = {} cores x "
      "read+2xSHA+inflate)\n",
      "cairnkeep second backup", second_rate / kMB, second.seconds, 100 * second_rate / unchanged_limit,
      unchanged_limit / kMB, cores);
  const fs::path restored = work / "restored";
  // The backup command prints the restore point's path alone on stdout, so the captured output can
  // serve as the argument here and for verify.
  const auto extract = must_run({cli, "extract", second.out, restored.string()}, work);
  const double extract_rate = world_bytes / extract.seconds;
  fmt::print("  {:<34} {:>9.1f} MB/s  ({:.2f} s)  {:.0f}% of the limit ({:.0f} MB/s)\n", "cairnkeep extract",
             extract_rate / kMB, extract.seconds, 100 * extract_rate / extract_limit, extract_limit / kMB);
  const auto verify = must_run({cli, "verify", second.out}, work);
  print_rate("cairnkeep verify", world_bytes, verify.seconds);
  fmt::print("  store after first backup: {:.1f} MB ({:.3f} of the world)\n", stored_after_first / kMB,
             stored_after_first / world_bytes);
  // restic restores into this same path below, so it has to be gone by then.
  fs::remove_all(restored);

  // Filled only when restic is present, and dereferenced only inside that same branch.
  std::optional<double> restic_first, restic_second, restic_restore;
  const fs::path repo = work / "restic-repo";
  if (have_restic) {
    must_run({"restic", "-r", repo.string(), "init"}, work);
    restic_first = must_run({"restic", "-r", repo.string(), "backup", world.string()}, work).seconds;
    restic_second = must_run({"restic", "-r", repo.string(), "backup", world.string()}, work).seconds;
    restic_restore =
        must_run({"restic", "-r", repo.string(), "restore", "latest", "--target", restored.string()}, work).seconds;
    fs::remove_all(restored);
    fmt::print("\nrestic on the same world:\n");
    // A ratio below 1 means cairnkeep took less time: 6 s against 15 s prints 0.40. The targets
    // are only printed; the exit code does not depend on them.
    fmt::print("  {:<34} {:>9.2f} s   cairnkeep/restic time ratio {:.2f} (target <= 0.5)\n", "restic first backup",
               *restic_first, first.seconds / *restic_first);
    fmt::print("  {:<34} {:>9.2f} s   cairnkeep/restic time ratio {:.2f} (target <= 1.0)\n", "restic second backup",
               *restic_second, second.seconds / *restic_second);
    fmt::print("  {:<34} {:>9.2f} s   cairnkeep/restic time ratio {:.2f} (target <= 0.5)\n", "restic restore",
               *restic_restore, extract.seconds / *restic_restore);
  } else {
    fmt::print("\nrestic not found: no peer figures (scripts/install-deps.sh installs it)\n");
  }

  // ---- What a play session adds.
  fmt::print("\nBytes a second backup adds after a play session:\n");
  {
    const fs::path fixture_world = work / "fixture-game" / "saves" / "small";
    const fs::path fixture_backups = work / "fixture-backups";
    copy_tree(fixtures / "worlds" / "small", fixture_world);
    must_run({cli, "--backup-dir", fixture_backups.string(), "backup", fixture_world.string()}, work);
    // The whole backup folder is measured, so the growth includes everything the second backup
    // writes there, not just objects.
    const auto before = tree_bytes(fixture_backups);
    // The later state is copied over the same world path, so the second backup sees one world that
    // has changed rather than a second world.
    copy_tree(fixtures / "worlds" / "small-after-session", fixture_world);
    must_run({cli, "--backup-dir", fixture_backups.string(), "backup", fixture_world.string()}, work);
    const auto after = tree_bytes(fixture_backups);
    fmt::print(
        "  fixture small -> small-after-session: {:.2f} MB added (store {:.2f} MB after the first, world "
        "{:.2f} MB)\n",
        static_cast<double>(after - before) / kMB, static_cast<double>(before) / kMB,
        static_cast<double>(tree_bytes(fixture_world)) / kMB);
  }
  {
    // The baseline is taken after the unchanged second backup, so the difference holds only what
    // the session adds.
    const auto before = tree_bytes(backups);
    const auto restic_before = have_restic ? tree_bytes(repo) : 0;
    ck::bench::write_world(plan, 1, 10);  // a quarter of the chunks of every tenth region, the small files
    must_run({cli, "--backup-dir", backups.string(), "backup", world.string()}, work);
    const auto after = tree_bytes(backups);
    fmt::print("  generated world, one session: {:.2f} MB added", static_cast<double>(after - before) / kMB);
    if (have_restic) {
      must_run({"restic", "-r", repo.string(), "backup", world.string()}, work);
      fmt::print(" (restic: {:.2f} MB)", static_cast<double>(tree_bytes(repo) - restic_before) / kMB);
    }
    fmt::print("\n");
  }
  // Removed even with --keep, to free the disk before the large-file stage. What --keep preserves
  // is the output of the fixture stage and of the stage below.
  fs::remove_all(repo);
  fs::remove_all(backups);
  fs::remove_all(work / "game");

  // ---- Peak memory with a 5 GiB file (sparse: it reads as zeros).
  {
    const fs::path big_world = work / "big-game" / "saves" / "Big";
    fs::create_directories(big_world / "region");
    copy_tree(fixtures / "worlds" / "small" / "region", big_world / "region");
    {
      // resize_file works only on an existing file, so an empty one is created first.
      std::ofstream(big_world / "huge.dat").close();
      // 5ULL << 30 is 5,368,709,120 bytes; the 64-bit literal matters, since the value does not
      // fit in 32 bits.
      fs::resize_file(big_world / "huge.dat", 5ULL << 30);
    }
    // GNU time reports the peak of the backup process alone (a child's
    // rusage would count this process's memory from before the exec).
    const fs::path peak_file = work / "peak-kib.txt";
    // The -o option puts the figure in a file of its own, apart from anything the command prints.
    // The %M format is the peak resident size in KiB.
    const auto big = must_run({"/usr/bin/time", "-f", "%M", "-o", peak_file.string(), cli, "--backup-dir",
                               (work / "big-backups").string(), "backup", big_world.string()},
                              work);
    // Stays 0 when the figure cannot be read. The target of 256 MiB corresponds to 262,144 KiB.
    long peak_kib = 0;
    std::ifstream(peak_file) >> peak_kib;
    fmt::print(
        "\nPeak memory of cairnkeep-cli backup, world with a 5 GiB file: {:.1f} MiB (target < 256 MiB), "
        "{:.2f} s\n",
        static_cast<double>(peak_kib) / 1024.0, big.seconds);
  }
  if (!keep) fs::remove_all(work);
  return 0;
}
