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

std::int64_t number_of(std::string_view text) {
  std::int64_t value = 0;
  for (const char c : text.substr(0, 15)) value = value * 10 + (c - '0');
  return value;
}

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

const ManifestHead* ManifestHeadCache::find(const fs::path& path, std::uint64_t size, fs::file_time_type modified) {
  const auto same = [&](const Entry& entry) { return entry.size == size && entry.modified == modified; };
  if (auto it = current_.find(path.native()); it != current_.end())
    return same(it->second) ? &it->second.head : nullptr;
  auto it = previous_.find(path.native());
  if (it == previous_.end() || !same(it->second)) return nullptr;
  auto moved = current_.insert(previous_.extract(it));
  return &moved.position->second.head;
}

void ManifestHeadCache::insert(const fs::path& path, std::uint64_t size, fs::file_time_type modified,
                               ManifestHead head) {
  current_.insert_or_assign(path.native(), Entry{size, modified, std::move(head)});
}

void ManifestHeadCache::finish_build() {
  previous_ = std::move(current_);
  current_.clear();
}

fs::file_time_type file_time_of_unix_ns(std::int64_t unix_nanoseconds) {
  const std::chrono::sys_time<std::chrono::nanoseconds> at{std::chrono::nanoseconds(unix_nanoseconds)};
  return std::chrono::time_point_cast<fs::file_time_type::duration>(std::chrono::file_clock::from_sys(at));
}

std::int64_t unix_seconds_of(fs::file_time_type time) {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(time).time_since_epoch()).count();
}

ManifestHead restore_point_head(const FoundRestorePoint& point, ManifestHeadCache* cache) {
  if (point.kind != RestorePointKind::Manifest || point.unreadable) return {};
  const bool cacheable = cache != nullptr && point.modified.has_value();
  if (cacheable) {
    if (const ManifestHead* cached = cache->find(point.path, point.size, *point.modified)) return *cached;
  }
  ManifestHead head = read_manifest_head(point.path);
  if (cacheable) cache->insert(point.path, point.size, *point.modified, head);
  return head;
}

void sort_newest_first(std::vector<FoundRestorePoint>& points, ManifestHeadCache* cache) {
  for (FoundRestorePoint& point : points) {
    ManifestHead head = restore_point_head(point, cache);
    point.made = head.created ? std::optional(file_time_of_unix_ns(*head.created)) : point.modified;
    point.links_left_out = std::move(head.links_left_out);
  }
  // What the names say is needed only for equal times, which are rare.
  std::stable_sort(points.begin(), points.end(), [](const FoundRestorePoint& a, const FoundRestorePoint& b) {
    if (!a.made || !b.made) return a.made.has_value() && !b.made.has_value();
    if (*a.made != *b.made) return *a.made > *b.made;
    const NameOrder first = name_order(a.path);
    const NameOrder second = name_order(b.path);
    return std::tie(first.stamp, first.number, first.name) > std::tie(second.stamp, second.number, second.name);
  });
}

}  // namespace ck
