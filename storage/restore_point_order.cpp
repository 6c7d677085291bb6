/*
 * Ranks restore points newest first and works out the time each is ranked by. sort_newest_first
 * gets each point's time from restore_point_made and a tie-breaking key from name_order, sorts
 * light key-and-index pairs, then moves the points into place. With a MadeTimeCache, times pass
 * through two generations: a lookup carries an entry from the previous build into the current one,
 * and finish_build drops what was not carried over.
 */
#include "storage/restore_point_order.hpp"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <tuple>

#include "platform/path_text.hpp"
#include "storage/manifest.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// What a name says of when it was made: the stamp of a dated name as
// YYYYMMDDHHMM (0 without one) and its number (1 without one).
struct NameOrder {
  std::int64_t stamp = 0;
  std::int64_t number = 1;
  std::string name;
};

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Takes at most 15 digits, so the value stays below 10^15 and cannot overflow. Longer numbers that
// share those digits tie here and are told apart by the name. The text must already have passed
// all_digits.
std::int64_t number_of(std::string_view text) {
  std::int64_t value = 0;
  for (const char c : text.substr(0, 15)) value = value * 10 + (c - '0');
  return value;
}

// `World 05-03-2024 1830 hrs (2).ckp` loses its extension, then ` (2)` gives number 2, and what
// remains gives stamp 202403051830. The number must come off first, because the stamp is looked
// for only at the very end of the stem.
NameOrder name_order(const fs::path& path) {
  NameOrder order;
  order.name = path_to_lossy_utf8(path.filename());
  std::string_view stem = order.name;
  if (const auto dot = stem.rfind('.'); dot != std::string_view::npos) stem = stem.substr(0, dot);
  // " (N)" or " (converted N)" at the end.
  if (stem.ends_with(')')) {
    const auto open = stem.rfind(" (");
    if (open != std::string_view::npos) {
      std::string_view inside = stem.substr(open + 2, stem.size() - open - 3);
      if (inside.starts_with("converted ")) inside.remove_prefix(10);
      if (all_digits(inside)) {
        order.number = number_of(inside);
        stem = stem.substr(0, open);
      }
    }
  }
  // "... DD-MM-YYYY HHMM hrs"
  constexpr std::string_view kSuffix = " hrs";
  constexpr std::size_t kStampLength = 15;  // DD-MM-YYYY HHMM
  // The length test keeps the unsigned subtraction below from wrapping on short names.
  if (stem.ends_with(kSuffix) && stem.size() >= kSuffix.size() + kStampLength) {
    const std::string_view stamp = stem.substr(stem.size() - kSuffix.size() - kStampLength, kStampLength);
    const std::string_view day = stamp.substr(0, 2), month = stamp.substr(3, 2), year = stamp.substr(6, 4),
                           time = stamp.substr(11, 4);
    if (stamp[2] == '-' && stamp[5] == '-' && stamp[10] == ' ' && all_digits(day) && all_digits(month) &&
        all_digits(year) && all_digits(time)) {
      order.stamp = ((number_of(year) * 100 + number_of(month)) * 100 + number_of(day)) * 10000 + number_of(time);
    }
  }
  return order;
}

}  // namespace

// Null means the key is not cached; a pointer to an empty optional means the lookup is known to
// give no created time. Moving the map node, not copying it, marks the entry as used in this
// build.
const std::optional<std::int64_t>* MadeTimeCache::find(const Key& key) {
  if (auto it = current_.find(key); it != current_.end()) return &it->second;
  auto it = previous_.find(key);
  if (it == previous_.end()) return nullptr;
  auto moved = current_.insert(previous_.extract(it));
  return &moved.position->second;
}

void MadeTimeCache::insert(const Key& key, std::optional<std::int64_t> created) {
  current_.insert_or_assign(key, created);
}

void MadeTimeCache::finish_build() {
  previous_ = std::move(current_);
  current_.clear();
}

fs::file_time_type file_time_of_unix_ns(std::int64_t unix_nanoseconds) {
  const std::chrono::sys_time<std::chrono::nanoseconds> at{std::chrono::nanoseconds(unix_nanoseconds)};
  return std::chrono::time_point_cast<fs::file_time_type::duration>(std::chrono::file_clock::from_sys(at));
}

std::int64_t unix_seconds_of(fs::file_time_type time) {
  // floor rounds down before 1970 too: half a second before the epoch gives -1, where a truncating
  // cast gives 0.
  return std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(time).time_since_epoch()).count();
}

std::optional<fs::file_time_type> restore_point_made(const FoundRestorePoint& point, MadeTimeCache* cache) {
  if (point.kind != RestorePointKind::Manifest || point.unreadable) return point.modified;
  std::optional<std::int64_t> created;
  const MadeTimeCache::Key key{point.path.native(), point.size,
                               point.modified ? point.modified->time_since_epoch().count() : 0};
  if (const auto* cached = cache != nullptr && point.modified ? cache->find(key) : nullptr) {
    created = *cached;
  } else {
    created = read_manifest_created(point.path);
    // An empty result is stored as well, so the same unchanged file is not read again just to find
    // no time.
    if (cache != nullptr && point.modified) cache->insert(key, created);
  }
  if (created) return file_time_of_unix_ns(*created);
  return point.modified;
}

void sort_newest_first(std::vector<FoundRestorePoint>& points, MadeTimeCache* cache) {
  std::vector<std::pair<NameOrder, std::size_t>> order;
  order.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    points[i].made = restore_point_made(points[i], cache);
    order.emplace_back(name_order(points[i].path), i);
  }
  std::stable_sort(order.begin(), order.end(), [&points](const auto& a, const auto& b) {
    const auto& first = points[a.second].made;
    const auto& second = points[b.second].made;
    // Two points without a time compare as equal both ways, so the stable sort leaves them in
    // input order.
    if (!first || !second) return first.has_value() && !second.has_value();
    if (*first != *second) return *first > *second;
    return std::tie(a.first.stamp, a.first.number, a.first.name) >
           std::tie(b.first.stamp, b.first.number, b.first.name);
  });
  std::vector<FoundRestorePoint> sorted;
  sorted.reserve(points.size());
  for (const auto& [name, index] : order) sorted.push_back(std::move(points[index]));
  points = std::move(sorted);
}

}  // namespace ck
