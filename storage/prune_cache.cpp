/*
 * Turns what one prune learned about each manifest into a single checksummed file, and turns that
 * file back into entries that can stand in for reading the manifests. Loading yields a digest
 * table plus entries that refer to it by index, and an entry is handed out only if the manifest's
 * present stamp passes the tests in trusted. The builder borrows the loaded cache, which must
 * outlive it, and numbers digests across the old table followed by its own additions. Saving drops
 * unnamed digests, renumbers the rest and writes fields in exactly the order load reads them, so
 * the two must change together.
 */
#include "storage/prune_cache.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/durable.hpp"
#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "platform/sha256.hpp"

namespace ck {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCacheName = ".cairnkeep-prune-cache";
// load compares all eight bytes, the trailing 1 included, so a file that differs in any of them
// counts as no cache.
constexpr std::array<std::uint8_t, 8> kMagic = {'C', 'K', 'P', 'R', 'U', 'N', 'E', 1};
constexpr std::uint64_t kMaxCacheBytes = 1ULL << 32;

// Bounds-checked reading of the cache's bytes; any overrun marks it bad.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  [[nodiscard]] bool bad() const { return bad_; }
  [[nodiscard]] bool at_end() const { return position_ == bytes_.size(); }

  // Once a read overruns, later ones return nothing too, so a caller may read several fields and
  // test bad() once. Comparing against the remaining size avoids the overflow that adding count to
  // position_ could cause.
  std::span<const std::uint8_t> take(std::size_t count) {
    if (bad_ || bytes_.size() - position_ < count) {
      bad_ = true;
      return {};
    }
    auto piece = bytes_.subspan(position_, count);
    position_ += count;
    return piece;
  }
  template <class T>
  T number() {
    // After an overrun the piece is empty and the result is 0, which only bad() tells apart from a
    // stored 0.
    const auto piece = take(sizeof(T));
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < piece.size(); ++i) value |= static_cast<std::uint64_t>(piece[i]) << (8 * i);
    return static_cast<T>(value);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool bad_ = false;
};

template <class T>
void put(std::vector<std::uint8_t>& out, T value) {
  const auto bits = static_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// Sorted indices as LEB128 deltas from the previous one (the first from 0).
void encode_refs(std::span<const std::uint32_t> refs, std::vector<std::uint8_t>& out) {
  // The indices must be ascending, or the unsigned subtraction wraps. For example, 5 and 305 give
  // deltas 5 and 300, written as 05 and AC 02: the low seven bits with the continuation bit first,
  // then 300 >> 7 = 2.
  std::uint32_t previous = 0;
  for (const std::uint32_t index : refs) {
    std::uint32_t delta = index - previous;
    previous = index;
    while (delta >= 0x80) {
      out.push_back(static_cast<std::uint8_t>(delta | 0x80));
      delta >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(delta));
  }
}

// Nothing unless exactly `count` strictly increasing indices below `limit`
// fill the bytes.
std::optional<std::vector<std::uint32_t>> decode_refs(std::span<const std::uint8_t> bytes, std::uint32_t count,
                                                      std::uint32_t limit) {
  // Each index takes at least one byte, so a larger count is impossible and is refused before
  // reserve allocates for it.
  if (count > bytes.size()) return std::nullopt;
  std::vector<std::uint32_t> refs;
  refs.reserve(count);
  std::uint64_t previous = 0;
  std::size_t at = 0;
  for (std::uint32_t n = 0; n < count; ++n) {
    std::uint64_t delta = 0;
    for (unsigned shift = 0;; shift += 7) {
      // Shifts 0, 7, 14, 21 and 28 allow five bytes, enough for 32 bits. The sum is kept in 64
      // bits, so an oversized delta fails the limit test instead of wrapping.
      if (at == bytes.size() || shift > 28) return std::nullopt;
      const std::uint8_t byte = bytes[at++];
      delta |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) break;
    }
    // A zero delta is valid only for the first index, which may be 0; later it would mean a
    // duplicate.
    if (n > 0 && delta == 0) return std::nullopt;
    const std::uint64_t index = previous + delta;
    // Callers use these indices on the digest table and on vectors of its size without checking
    // them again.
    if (index >= limit) return std::nullopt;
    refs.push_back(static_cast<std::uint32_t>(index));
    previous = index;
  }
  if (at != bytes.size()) return std::nullopt;
  return refs;
}

Result<Sha256Digest> sha256_digest(std::span<const std::uint8_t> bytes) {
  Sha256 hash = CK_TRY(Sha256::create());
  CK_TRY(hash.update(bytes));
  return hash.finish();
}

// A string serves as the map key because the standard library has no hash for std::array; zero
// bytes are kept.
std::string key_bytes(const RawDigest& digest) {
  return std::string(digest.begin(), digest.end());
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

fs::path prune_cache_path(const fs::path& backup_folder) {
  return backup_folder / path_from_utf8(kCacheName);
}

std::string prune_cache_key(const fs::path& manifest_path) {
  const auto& native = manifest_path.native();
  // The length is counted in bytes, since native characters are wider than one byte on Windows.
  return std::string(reinterpret_cast<const char*>(native.data()), native.size() * sizeof(native[0]));
}

std::optional<RawDigest> parse_digest(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  RawDigest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = hex_value(text[2 * i]);
    const int low = hex_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return digest;
}

PruneCache PruneCache::load(const fs::path& backup_folder, std::chrono::nanoseconds settle) {
  // Every failure returns this empty cache, while parsing fills a separate one, so a half-read
  // file never yields entries.
  PruneCache cache;
  const fs::path path = prune_cache_path(backup_folder);
  // The stamp is taken before the bytes are read: a cache replaced in
  // between only looks younger than it is, which trusts fewer entries.
  const auto stamp = file_stamp(path);
  if (!stamp) return cache;
  const auto content = read_whole_file(path, kMaxCacheBytes);
  // The minimum of 40 bytes, magic plus checksum, also keeps the subtraction below from wrapping.
  if (!content || content->size() < kMagic.size() + 32) return cache;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content->data()), content->size());
  const auto body = bytes.first(bytes.size() - 32);
  const auto digest = sha256_digest(body);
  if (!digest || !std::equal(digest->begin(), digest->end(), bytes.end() - 32)) return cache;

  Reader in(body);
  const auto magic = in.take(kMagic.size());
  if (in.bad() || !std::equal(magic.begin(), magic.end(), kMagic.begin())) return cache;
  const auto table_count = in.number<std::uint32_t>();
  // Bounds the count before resize allocates: a body of 1000 bytes can hold at most 31 digests.
  if (in.bad() || table_count > body.size() / 32) return cache;
  PruneCache loaded;
  loaded.table_.resize(table_count);
  for (auto& entry : loaded.table_) {
    const auto raw = in.take(32);
    if (in.bad()) return cache;
    std::copy(raw.begin(), raw.end(), entry.begin());
  }
  const auto entry_count = in.number<std::uint32_t>();
  for (std::uint32_t n = 0; n < entry_count && !in.bad(); ++n) {
    const auto key_length = in.number<std::uint32_t>();
    const auto key = in.take(key_length);
    Entry entry;
    entry.stamp.size = in.number<std::uint64_t>();
    entry.stamp.modified_ns = in.number<std::int64_t>();
    entry.stamp.changed_ns = in.number<std::int64_t>();
    entry.stamp.device = in.number<std::uint64_t>();
    entry.stamp.file_id = in.number<std::uint64_t>();
    const auto uses_shared = in.number<std::uint8_t>();
    const auto ref_count = in.number<std::uint32_t>();
    const auto encoded = in.take(in.number<std::uint32_t>());
    if (in.bad() || uses_shared > 1) return cache;
    auto refs = decode_refs(encoded, ref_count, table_count);
    if (!refs) return cache;
    entry.uses_shared = uses_shared == 1;
    entry.refs = std::move(*refs);
    // Two entries for one key make the whole file unusable, as neither could be preferred.
    if (!loaded.entries_.emplace(std::string(key.begin(), key.end()), std::move(entry)).second) return cache;
  }
  if (in.bad() || !in.at_end()) return cache;
  loaded.written_ns_ = stamp->modified_ns;
  loaded.settle_ns_ = settle.count();
  return loaded;
}

const PruneCache::Entry* PruneCache::trusted(const std::string& key, const FileStamp& now) const {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return nullptr;
  const FileStamp& then = found->second.stamp;
  if (then != now || now.changed_ns == 0) return nullptr;
  // With a cache written at 10 s and a settle time of 2 s, a manifest last changed at 7.9 s passes
  // and one changed at 8 s is read again.
  const std::int64_t settled = written_ns_ - settle_ns_;
  if (now.changed_ns >= settled || now.modified_ns >= settled) return nullptr;
  return &found->second;
}

std::uint32_t PruneCacheBuilder::index_of(const RawDigest& digest) {
  // The map is built on first use, so a prune in which every entry was kept never pays for it.
  if (!index_) {
    index_.emplace();
    const auto& table = previous_.table();
    index_->reserve(table.size() + 1024);
    for (std::size_t i = 0; i < table.size(); ++i) index_->emplace(key_bytes(table[i]), static_cast<std::uint32_t>(i));
  }
  // The candidate index is where push_back will place a new digest: with 100 old digests and 2
  // extra ones it is 102, found at extra_[2].
  const auto [it, added] =
      index_->emplace(key_bytes(digest), static_cast<std::uint32_t>(previous_.table().size() + extra_.size()));
  if (added) extra_.push_back(digest);
  return it->second;
}

void PruneCacheBuilder::keep(const std::string& key, const PruneCache::Entry& entry) {
  // The indices are copied unchanged, which is right only for an entry of the cache this builder
  // was constructed with.
  entries_.push_back(Pending{key, entry.stamp, entry.uses_shared, entry.refs});
}

void PruneCacheBuilder::add(const std::string& key, const FileStamp& stamp, bool uses_shared,
                            std::span<const std::string> digests) {
  Pending pending{key, stamp, uses_shared, {}};
  pending.refs.reserve(digests.size());
  for (const auto& text : digests) {
    if (const auto digest = parse_digest(text)) pending.refs.push_back(index_of(*digest));
  }
  // Files can share chunks, so 7, 3, 7 becomes 3, 7; decode_refs would refuse the repeated index.
  std::sort(pending.refs.begin(), pending.refs.end());
  pending.refs.erase(std::unique(pending.refs.begin(), pending.refs.end()), pending.refs.end());
  entries_.push_back(std::move(pending));
}

Status PruneCacheBuilder::save(const fs::path& backup_folder) {
  // Only the digests some entry still names are written, renumbered in
  // table order so that every entry's indices stay sorted.
  const std::size_t full = previous_.table().size() + extra_.size();
  // UINT32_MAX marks a digest that no entry names; 0 is a provisional mark until the numbering
  // pass. If 1, 3 and 4 of five are named, they become 0, 1 and 2, and an entry's 1, 4 becomes 0,
  // 2.
  std::vector<std::uint32_t> renumbered(full, UINT32_MAX);
  for (const auto& entry : entries_) {
    for (const std::uint32_t index : entry.refs) renumbered[index] = 0;
  }
  std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
  std::uint32_t kept = 0;
  for (std::size_t i = 0; i < full; ++i) {
    if (renumbered[i] == UINT32_MAX) continue;
    renumbered[i] = kept++;
  }
  put<std::uint32_t>(out, kept);
  out.reserve(out.size() + std::size_t{kept} * 32);
  for (std::size_t i = 0; i < full; ++i) {
    if (renumbered[i] == UINT32_MAX) continue;
    const RawDigest& digest =
        i < previous_.table().size() ? previous_.table()[i] : extra_[i - previous_.table().size()];
    out.insert(out.end(), digest.begin(), digest.end());
  }
  put<std::uint32_t>(out, static_cast<std::uint32_t>(entries_.size()));
  std::vector<std::uint32_t> refs;
  std::vector<std::uint8_t> encoded;
  for (const auto& entry : entries_) {
    put<std::uint32_t>(out, static_cast<std::uint32_t>(entry.key.size()));
    out.insert(out.end(), entry.key.begin(), entry.key.end());
    put(out, entry.stamp.size);
    put(out, entry.stamp.modified_ns);
    put(out, entry.stamp.changed_ns);
    put(out, entry.stamp.device);
    put(out, entry.stamp.file_id);
    put<std::uint8_t>(out, entry.uses_shared ? 1 : 0);
    // Renumbering keeps the order, so the indices stay sorted.
    refs.clear();
    for (const std::uint32_t index : entry.refs) refs.push_back(renumbered[index]);
    encoded.clear();
    encode_refs(refs, encoded);
    put<std::uint32_t>(out, static_cast<std::uint32_t>(refs.size()));
    put<std::uint32_t>(out, static_cast<std::uint32_t>(encoded.size()));
    out.insert(out.end(), encoded.begin(), encoded.end());
  }
  // The checksum covers everything from the magic to the last entry, so it must be computed before
  // it is appended itself.
  const auto digest = CK_TRY(sha256_digest(out));
  out.insert(out.end(), digest.begin(), digest.end());
  const fs::path final_path = prune_cache_path(backup_folder);
  fs::path temporary = final_path;
  temporary += ".partial";
  return publish_file(temporary, final_path, out);
}

}  // namespace ck
