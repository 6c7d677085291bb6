// A generated world folder that looks like a real one to the backup path:
// region files of 4 KiB sectors (an 8 KiB header of locations and
// timestamps, then each chunk as a 4-byte length, compression type 2 and a
// zlib stream, padded to whole sectors) in region/, DIM-1/region/,
// entities/ and poi/, plus the small files a world has (level.dat,
// playerdata, stats, advancements, data). Deterministic for a seed.
//
// The chunk payloads are NBT-like bytes with repeats and a small alphabet,
// so that the files compress about as well as a genuine world's (the
// benchmark prints the measured ratio).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace ck::bench {

inline constexpr std::size_t kSector = 4096;

struct RegionSpec {
  std::filesystem::path path;
  std::uint32_t seed = 0;
  int chunks = 0;
};

// NBT-like payload of one game chunk: tag names and palette strings that
// repeat, and packed arrays of few distinct values.
inline std::vector<std::uint8_t> chunk_payload(std::mt19937_64& random, std::size_t size) {
  static const char* const kWords[] = {"minecraft:stone",
                                       "minecraft:dirt",
                                       "minecraft:grass_block",
                                       "block_states",
                                       "palette",
                                       "data",
                                       "biomes",
                                       "minecraft:plains",
                                       "Heightmaps",
                                       "MOTION_BLOCKING",
                                       "sections",
                                       "BlockLight",
                                       "SkyLight",
                                       "xPos",
                                       "zPos",
                                       "minecraft:deepslate",
                                       "minecraft:water",
                                       "Status",
                                       "minecraft:full"};
  std::vector<std::uint8_t> out;
  out.reserve(size + 64);
  const std::uint64_t alphabet = 4 + random() % 12;
  while (out.size() < size) {
    const std::uint64_t kind = random() % 10;
    if (kind < 3) {
      const char* word = kWords[random() % std::size(kWords)];
      out.push_back(8);
      out.insert(out.end(), word, word + std::char_traits<char>::length(word));
    } else if (kind < 6 && out.size() > 256) {
      const std::size_t back = 8 + random() % 240;
      const std::size_t length = 4 + random() % 48;
      for (std::size_t i = 0; i < length; ++i) out.push_back(out[out.size() - back]);
    } else {
      const std::size_t length = 8 + random() % 40;
      for (std::size_t i = 0; i < length; ++i) out.push_back(static_cast<std::uint8_t>(random() % alphabet));
    }
  }
  out.resize(size);
  return out;
}

inline std::vector<std::uint8_t> zlib_compress(const std::vector<std::uint8_t>& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> out(size);
  compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
  out.resize(size);
  return out;
}

// One region file's bytes. `changed_from` > 0 regenerates the chunks from
// that index on with other content (a play session that saved them again).
inline std::vector<std::uint8_t> region_bytes(const RegionSpec& region, int changed_from = -1,
                                              std::uint32_t session = 0) {
  std::mt19937_64 random(region.seed);
  std::vector<std::uint8_t> file(2 * kSector, 0);
  std::uint32_t next_sector = 2;
  for (int index = 0; index < region.chunks; ++index) {
    const std::size_t raw_size = 6000 + random() % 14000;
    std::mt19937_64 chunk_random(random() ^ (index >= changed_from && changed_from >= 0 ? 0x5e55 + session : 0));
    const auto compressed = zlib_compress(chunk_payload(chunk_random, raw_size));
    const std::size_t length = compressed.size() + 1;
    const std::size_t sectors = (length + 4 + kSector - 1) / kSector;
    const std::size_t offset = file.size();
    file.resize(offset + sectors * kSector, 0);
    file[offset] = static_cast<std::uint8_t>(length >> 24);
    file[offset + 1] = static_cast<std::uint8_t>(length >> 16);
    file[offset + 2] = static_cast<std::uint8_t>(length >> 8);
    file[offset + 3] = static_cast<std::uint8_t>(length);
    file[offset + 4] = 2;
    std::copy(compressed.begin(), compressed.end(), file.begin() + static_cast<std::ptrdiff_t>(offset + 5));
    const std::uint32_t location = (next_sector << 8) | static_cast<std::uint32_t>(sectors);
    for (int b = 0; b < 4; ++b) file[4 * index + b] = static_cast<std::uint8_t>(location >> (24 - 8 * b));
    const std::uint32_t stamp = 1700000000U + static_cast<std::uint32_t>(index) + session * 7919U;
    for (int b = 0; b < 4; ++b) file[kSector + 4 * index + b] = static_cast<std::uint8_t>(stamp >> (24 - 8 * b));
    next_sector += static_cast<std::uint32_t>(sectors);
  }
  return file;
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct GeneratedWorld {
  std::vector<RegionSpec> regions;
  std::vector<std::filesystem::path> small_files;
};

// Plans regions until about `target_bytes` (a region averages ~3.6 MiB).
inline GeneratedWorld plan_world(const std::filesystem::path& world, std::uint64_t target_bytes) {
  GeneratedWorld plan;
  std::mt19937_64 random(42);
  std::uint64_t planned = 0;
  int n = 0;
  while (planned < target_bytes) {
    const int x = n % 16 - 8;
    const int z = n / 16 - 8;
    const std::string name = "r." + std::to_string(x) + "." + std::to_string(z) + ".mca";
    const std::uint64_t pick = random() % 10;
    std::filesystem::path folder = pick < 6 ? "region" : pick < 7 ? "DIM-1/region" : pick < 9 ? "entities" : "poi";
    const int chunks = folder == "region" || folder == "DIM-1/region" ? 200 + static_cast<int>(random() % 824)
                                                                      : 20 + static_cast<int>(random() % 200);
    plan.regions.push_back(RegionSpec{world / folder / name, static_cast<std::uint32_t>(1000 + n), chunks});
    planned += static_cast<std::uint64_t>(chunks) * 6200 + 2 * kSector;
    ++n;
  }
  plan.small_files = {world / "level.dat", world / "level.dat_old", world / "session.lock", world / "icon.png"};
  for (int i = 0; i < 40; ++i) {
    const std::string id = "0ce74503-c996-437d-a728-" + std::to_string(100000000000 + i);
    plan.small_files.push_back(world / "playerdata" / (id + ".dat"));
    plan.small_files.push_back(world / "stats" / (id + ".json"));
    plan.small_files.push_back(world / "advancements" / (id + ".json"));
  }
  for (int i = 0; i < 12; ++i) plan.small_files.push_back(world / "data" / ("map_" + std::to_string(i) + ".dat"));
  return plan;
}

inline std::vector<std::uint8_t> small_file_bytes(const std::filesystem::path& path, std::uint32_t session) {
  std::mt19937_64 random(std::hash<std::string>{}(path.filename().string()) + session);
  const std::size_t size = 200 + random() % 20000;
  auto raw = chunk_payload(random, size);
  if (path.extension() == ".json") {
    for (auto& b : raw) b = static_cast<std::uint8_t>("{}\":,0123456789abcdefminecraft_ \n"[b % 33]);
    return raw;
  }
  return zlib_compress(raw);
}

// Writes the planned world with every core.
inline void write_world(const GeneratedWorld& plan, std::uint32_t session = 0, int changed_regions_every = 0) {
  std::atomic<std::size_t> next = 0;
  std::vector<std::thread> threads;
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < cores; ++t) {
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < plan.regions.size(); i = next++) {
        const auto& region = plan.regions[i];
        if (session == 0) {
          write_bytes(region.path, region_bytes(region));
        } else if (changed_regions_every > 0 && i % static_cast<std::size_t>(changed_regions_every) == 0) {
          // A session saves the chunks around the player again.
          write_bytes(region.path, region_bytes(region, region.chunks * 3 / 4, session));
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& path : plan.small_files) {
    const bool rewritten = session == 0 || path.parent_path().filename() != "data";
    if (rewritten) write_bytes(path, small_file_bytes(path, session));
  }
}

}  // namespace ck::bench
