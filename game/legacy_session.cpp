#include "game/legacy_session.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "game/session_lock.hpp"
#include "platform/file.hpp"
#include "platform/path_text.hpp"

namespace ck {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

void mix(std::uint64_t& hash, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) {
    hash ^= (value >> (8 * i)) & 0xFF;
    hash *= kFnvPrime;
  }
}

// One file's part of the fingerprint: its name, size and modification time.
// Parts are added, so the order in which a folder lists its files does not
// matter; a missing file adds a mark of its own.
std::uint64_t file_part(const fs::path& path, const std::string& name) {
  std::uint64_t hash = kFnvOffset;
  for (const char c : name) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= kFnvPrime;
  }
  std::error_code error;
  const auto status = fs::status(path, error);
  if (error || !fs::is_regular_file(status)) {
    mix(hash, 0xdeadULL);
    return hash;
  }
  const auto size = fs::file_size(path, error);
  mix(hash, error ? 0 : size);
  const auto time = fs::last_write_time(path, error);
  mix(hash, error ? 0 : static_cast<std::uint64_t>(time.time_since_epoch().count()));
  return hash;
}

// Region files of the world and of each dimension folder of that era
// (`region`, `DIM-1/region`, `DIM1/region`, and the DIM<n> folders of mods).
std::uint64_t region_parts(const fs::path& world) {
  std::uint64_t sum = 0;
  const auto add_folder = [&](const fs::path& folder, const std::string& prefix) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return;
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
      if (error) break;
      sum += file_part(entries->path(), prefix + path_to_lossy_utf8(entries->path().filename()));
    }
  };
  add_folder(world / "region", "region/");
  std::error_code error;
  fs::directory_iterator entries(world, error);
  if (error) return sum;
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) break;
    const std::string name = path_to_lossy_utf8(entries->path().filename());
    std::error_code entry_error;
    if (name.starts_with("DIM") && entries->is_directory(entry_error)) {
      add_folder(entries->path() / "region", name + "/region/");
    }
  }
  return sum;
}

}  // namespace

LegacySessionDetector::Change LegacySessionDetector::observe(const LegacyWorldState& state, std::uint64_t now) {
  const bool first_look = !last_;
  const bool new_timestamp = last_ && last_->timestamp != state.timestamp;
  const bool changed = last_ && *last_ != state;
  last_ = state;
  if (first_look) return Change::None;

  if (new_timestamp) {
    last_change_ = now;
    if (in_session_) return Change::None;  // reopened while we still watched it
    in_session_ = true;
    return Change::Opened;
  }
  if (!in_session_) return Change::None;
  if (changed) {
    last_change_ = now;
    return Change::None;
  }
  if (now >= last_change_ + idle_seconds_) {
    in_session_ = false;
    return Change::Ended;
  }
  return Change::None;
}

std::optional<LegacyWorldState> read_legacy_world_state(const fs::path& world) {
  const fs::path lock = session_lock_of(world);
  auto file = File::open(lock, File::Mode::Read);
  if (!file) return std::nullopt;
  LegacyWorldState state;
  // One more byte than a timestamp: a longer file is not one.
  std::array<std::uint8_t, 9> bytes{};
  const auto read = file->read_full(bytes);
  if (!read || *read != state.timestamp.size()) return std::nullopt;
  std::copy_n(bytes.begin(), state.timestamp.size(), state.timestamp.begin());
  state.files_fingerprint = file_part(lock, std::string(kSessionLockName)) +
                            file_part(world / "level.dat", "level.dat") + region_parts(world);
  return state;
}

}  // namespace ck
