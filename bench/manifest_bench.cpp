// Manifest serialisation and parsing-with-validation throughput, on a
// manifest shaped like a large world's: 20000 files of 1 to 8 chunks.
// Figures are MB/s of manifest bytes and files per second.
//
// Run: build/bench/manifest_bench
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "storage/manifest.hpp"

namespace {

// The manifest is built once, on the first call, and both benchmarks then read the same const
// object, so their figures describe identical data.
const ck::SnapshotManifest& large_manifest() {
  static const ck::SnapshotManifest manifest = [] {
    ck::SnapshotManifest m;
    for (std::uint64_t i = 0; i < 20000; ++i) {
      // The index in the name keeps every path distinct: file 41 becomes region/sub1/r.41.287.mca.
      ck::SnapshotFile file{.path = fmt::format("region/sub{}/r.{}.{}.mca", i % 40, i, i * 7),
                            .length = 0,
                            .sha256 = fmt::format("{:064x}", i * 2654435761u),
                            .chunks = {}};
      // File i gets i % 8 + 1 chunks: file 9 gets two, of 65536 and 65537 bytes, giving a length
      // of 131073.
      for (std::uint64_t c = 0; c <= i % 8; ++c) {
        // c stays below 131, so no two chunks share a hash: file 1 uses 131 and 132, file 2 starts
        // at 262.
        file.chunks.push_back({.length = 65536 + c, .sha256 = fmt::format("{:064x}", i * 131 + c)});
        file.length += 65536 + c;
      }
      m.files.push_back(std::move(file));
    }
    return m;
  }();
  return manifest;
}

void BM_SerializeManifest(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = ck::serialize_manifest(large_manifest());
    // The input never changes, so the last size times the iteration count gives the total bytes.
    bytes = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * large_manifest().files.size()));
}
BENCHMARK(BM_SerializeManifest)->Unit(benchmark::kMillisecond);

void BM_ParseManifest(benchmark::State& state) {
  // Serialised before the loop, so only parsing is timed.
  const std::string text = *ck::serialize_manifest(large_manifest());
  for (auto _ : state) {
    auto parsed = ck::parse_manifest(text);
    if (!parsed) state.SkipWithError(parsed.error().message.c_str());
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * large_manifest().files.size()));
}
BENCHMARK(BM_ParseManifest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
