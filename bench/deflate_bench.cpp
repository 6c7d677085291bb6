// Deflate throughput on one core, zlib against libdeflate, on region-file
// data: the fixture world's .mca files (4 KiB sectors of zlib-compressed
// chunk data), cut into 512 KiB pieces as the object store sees them.
// Figures are MB/s of uncompressed bytes; "ratio" is compressed / original.
//
// Run: build/bench/deflate_bench [--benchmark_filter=...]
// The fixture folder comes from CAIRNKEEP_FIXTURES_DIR (environment first,
// then the build's setting).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "storage/deflate.hpp"
#include "storage/zip_object.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;
using ck::Result;
using ck::Status;

// Also the size of the one output buffer that decompress reuses, so no piece may be longer.
constexpr std::size_t kPiece = 512 * 1024;

fs::path fixtures_dir() {
  if (const char* env = std::getenv("CAIRNKEEP_FIXTURES_DIR")) return env;
#ifdef CAIRNKEEP_FIXTURES_DIR
  return CAIRNKEEP_FIXTURES_DIR;
#else
  return "tests/fixtures";
#endif
}

// The input shared by every benchmark here, read on the first call and kept until exit. Callers
// fetch it before their timed loop, so disk reads are not measured. The result is never empty,
// because the program exits when no data is found.
const std::vector<Bytes>& region_pieces() {
  static const std::vector<Bytes> pieces = [] {
    std::vector<Bytes> out;
    const fs::path region = fixtures_dir() / "worlds" / "small" / "region";
    std::vector<fs::path> files;
    std::error_code ec;
    // A folder that cannot be opened sets ec and yields no entries, so the empty check below
    // reports it.
    for (const auto& entry : fs::directory_iterator(region, ec)) {
      if (entry.path().extension() == ".mca") files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting gives the same sequence of pieces on each run.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Pieces never span two files, and the last of each file may be short: 1,300,000 bytes give
      // 524,288, 524,288 and 251,424.
      for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + kPiece));
        out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at), end);
      }
    }
    if (out.empty()) {
      std::cerr << "no region files under " << region << " (set CAIRNKEEP_FIXTURES_DIR)\n";
      std::exit(1);
    }
    return out;
  }();
  return pieces;
}

std::size_t total_size(const std::vector<Bytes>& pieces) {
  std::size_t total = 0;
  for (const auto& p : pieces) total += p.size();
  return total;
}

using Compress = Status (*)(std::span<const std::uint8_t>, Bytes&);
using Decompress = Result<std::size_t> (*)(std::span<const std::uint8_t>, std::span<std::uint8_t>);
using Crc = std::uint32_t (*)(std::uint32_t, std::span<const std::uint8_t>);

// Call it after the timed loop, when state.iterations() holds the final count.
void report(benchmark::State& state, std::size_t bytes_per_iteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_per_iteration));
}

// Times one compressor over all pieces; one iteration is a full pass.
void compress(benchmark::State& state, Compress function) {
  const auto& pieces = region_pieces();
  Bytes out;
  std::size_t compressed = 0;
  for (auto _ : state) {
    // Reset on each pass, so the ratio below describes a single pass and not the sum of all
    // iterations.
    compressed = 0;
    for (const auto& piece : pieces) {
      // clear() keeps the capacity, so later pieces can reuse memory that earlier ones grew.
      out.clear();
      if (!function(piece, out)) state.SkipWithError("compression failed");
      compressed += out.size();
    }
    benchmark::DoNotOptimize(out.data());
  }
  report(state, total_size(pieces));
  // The divisor is above 0, since region_pieces returns at least one piece and none is empty.
  state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(total_size(pieces));
}

// Times one decompressor on streams made beforehand by the given compressor, so compression stays
// out of the figure.
void decompress(benchmark::State& state, Compress compressor, Decompress function) {
  const auto& pieces = region_pieces();
  std::vector<Bytes> streams;
  for (const auto& piece : pieces) {
    Bytes out;
    if (!compressor(piece, out)) state.SkipWithError("compression failed");
    streams.push_back(std::move(out));
  }
  Bytes output(kPiece);
  for (auto _ : state) {
    for (std::size_t i = 0; i < streams.size(); ++i) {
      // The span is cut to the original length of the piece, and the count produced must equal it,
      // so a short result is reported as an error.
      const auto produced = function(streams[i], std::span(output).first(pieces[i].size()));
      if (!produced || *produced != pieces[i].size()) state.SkipWithError("decompression failed");
    }
    benchmark::DoNotOptimize(output.data());
  }
  report(state, total_size(pieces));
}

void crc(benchmark::State& state, Crc function) {
  const auto& pieces = region_pieces();
  std::uint32_t value = 0;
  for (auto _ : state) {
    // Each piece starts a new checksum from 0. Folding the results into value, which DoNotOptimize
    // then uses, keeps the calls from being optimised away.
    for (const auto& piece : pieces) value ^= function(0, piece);
    benchmark::DoNotOptimize(value);
  }
  report(state, total_size(pieces));
}

// The whole object archive path as the store uses it, on the chosen backend.
void object_build(benchmark::State& state) {
  const auto& pieces = region_pieces();
  for (auto _ : state) {
    for (const auto& piece : pieces) {
      auto archive = ck::build_object_archive(piece);
      if (!archive) state.SkipWithError("build failed");
      benchmark::DoNotOptimize(archive->data());
    }
  }
  report(state, total_size(pieces));
  // The label shows which backend the figures belong to, as this benchmark does not choose one
  // itself.
  state.SetLabel(std::string(ck::deflate_backend_name()));
}

// The reverse of object_build: the archives are built before the loop, so only reading them is
// timed.
void object_read(benchmark::State& state) {
  const auto& pieces = region_pieces();
  std::vector<Bytes> archives;
  for (const auto& piece : pieces) archives.push_back(*ck::build_object_archive(piece));
  for (auto _ : state) {
    for (const auto& archive : archives) {
      auto content = ck::read_object_archive_bytes(archive);
      if (!content) state.SkipWithError("read failed");
      benchmark::DoNotOptimize(content->data());
    }
  }
  report(state, total_size(pieces));
  state.SetLabel(std::string(ck::deflate_backend_name()));
}

namespace backends = ck::deflate_backends;

// The second argument becomes part of the name, as in compress/zlib, which --benchmark_filter can
// match; the rest are passed on after the state.
BENCHMARK_CAPTURE(compress, zlib, backends::zlib_deflate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decompress, zlib, backends::zlib_deflate, backends::zlib_inflate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(crc, zlib, backends::zlib_crc32)->Unit(benchmark::kMillisecond);
#if CAIRNKEEP_HAVE_LIBDEFLATE
BENCHMARK_CAPTURE(compress, libdeflate, backends::libdeflate_deflate)->Unit(benchmark::kMillisecond);
// Each library unpacks its own streams, so the two decompress figures differ in input as well as
// in decoder.
BENCHMARK_CAPTURE(decompress, libdeflate, backends::libdeflate_deflate, backends::libdeflate_inflate)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(crc, libdeflate, backends::libdeflate_crc32)->Unit(benchmark::kMillisecond);
#endif
// Registered once, without a backend argument, because the archive functions take only the data.
BENCHMARK(object_build)->Unit(benchmark::kMillisecond);
BENCHMARK(object_read)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
