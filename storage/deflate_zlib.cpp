// zlib implementations of the raw-Deflate codecs, and the streaming decoder.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "storage/deflate.hpp"

namespace ck {
namespace {

constexpr int kRawWindowBits = -15;  // negative: no zlib header or trailer
constexpr int kMemLevel = 8;         // zlib's default
constexpr std::size_t kMaxPiece = std::numeric_limits<uInt>::max();

constexpr std::string_view kDamaged = "Deflate stream is damaged";
constexpr std::string_view kTooLong = "Deflate stream holds more data than recorded";

// Deflate states are kept for reuse and reset between buffers: deflateInit2
// costs hundreds of KiB of allocation, which a 512 KiB chunk should not pay.
// A small shared pool rather than one state per thread: a thread_local with
// a destructor is torn down unreliably at thread exit by MinGW's static
// runtime, and the pool holds no more states than threads compressed at once.
class Deflater {
 public:
  Deflater() {
    ok_ = deflateInit2(&stream_, kDeflateLevel, Z_DEFLATED, kRawWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Deflater() {
    if (ok_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  z_stream* get() { return ok_ ? &stream_ : nullptr; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

class DeflaterPool {
 public:
  std::unique_ptr<Deflater> take() {
    {
      const std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto deflater = std::move(idle_.back());
        idle_.pop_back();
        return deflater;
      }
    }
    return std::make_unique<Deflater>();
  }
  void give_back(std::unique_ptr<Deflater> deflater) {
    const std::lock_guard lock(mutex_);
    idle_.push_back(std::move(deflater));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Deflater>> idle_;
};

DeflaterPool& deflater_pool() {
  static DeflaterPool pool;
  return pool;
}

// A deflater borrowed from the pool for one buffer.
class DeflaterLease {
 public:
  DeflaterLease() : deflater_(deflater_pool().take()) {}
  ~DeflaterLease() { deflater_pool().give_back(std::move(deflater_)); }
  DeflaterLease(const DeflaterLease&) = delete;
  DeflaterLease& operator=(const DeflaterLease&) = delete;

  z_stream* get() { return deflater_->get(); }

 private:
  std::unique_ptr<Deflater> deflater_;
};

}  // namespace

namespace deflate_backends {

Status zlib_deflate(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output) {
  DeflaterLease deflater;
  z_stream* stream = deflater.get();
  if (stream == nullptr) return fail("Deflate compressor could not be created");
  if (deflateReset(stream) != Z_OK) return fail("Deflate compressor could not be reset");

  const std::size_t start = output.size();
  // deflateBound is exact enough for one call; pieces over 4 GiB add a margin.
  const std::size_t bound = (input.size() <= kMaxPiece ? deflateBound(stream, static_cast<uLong>(input.size()))
                                                       : input.size() + input.size() / 1000 + 1024);
  output.resize(start + bound);
  std::size_t in_pos = 0;
  std::size_t out_pos = start;
  for (;;) {
    const std::size_t in_piece = std::min(input.size() - in_pos, kMaxPiece);
    if (output.size() - out_pos == 0) output.resize(output.size() + 64 * 1024);
    const std::size_t out_piece = std::min(output.size() - out_pos, kMaxPiece);
    stream->next_in = const_cast<Bytef*>(input.data() + in_pos);
    stream->avail_in = static_cast<uInt>(in_piece);
    stream->next_out = output.data() + out_pos;
    stream->avail_out = static_cast<uInt>(out_piece);
    const bool last = in_pos + in_piece == input.size();
    const int rc = deflate(stream, last ? Z_FINISH : Z_NO_FLUSH);
    in_pos += in_piece - stream->avail_in;
    out_pos += out_piece - stream->avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) return fail("Deflate compression failed");
  }
  output.resize(out_pos);
  return ok();
}

Result<std::size_t> zlib_inflate(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> output) {
  RawInflater inflater;
  std::size_t in_pos = 0;
  std::size_t out_pos = 0;
  for (;;) {
    const auto step = CK_TRY(inflater.step(compressed.subspan(in_pos), output.subspan(out_pos)));
    in_pos += step.consumed;
    out_pos += step.produced;
    if (step.finished) return out_pos;
    if (out_pos == output.size()) {
      // Full output but no end yet: either more data follows (too long) or
      // the input is cut short (damaged). Probe with one spare byte.
      std::uint8_t spare = 0;
      const auto probe = CK_TRY(inflater.step(compressed.subspan(in_pos), std::span(&spare, 1)));
      in_pos += probe.consumed;
      if (probe.produced > 0) return fail(std::string(kTooLong));
      if (probe.finished) return out_pos;
      if (probe.consumed == 0) return fail(std::string(kDamaged));
      continue;
    }
    if (step.consumed == 0 && step.produced == 0) return fail(std::string(kDamaged));
  }
}

std::uint32_t zlib_crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  uLong value = crc;
  while (!bytes.empty()) {
    const std::size_t piece = std::min(bytes.size(), kMaxPiece);
    value = ::crc32(value, bytes.data(), static_cast<uInt>(piece));
    bytes = bytes.subspan(piece);
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace deflate_backends

struct RawInflater::State {
  z_stream stream{};
  bool initialised = false;
  bool finished = false;
  ~State() {
    if (initialised) inflateEnd(&stream);
  }
};

RawInflater::RawInflater() : state_(std::make_unique<State>()) {}
RawInflater::RawInflater(RawInflater&&) noexcept = default;
RawInflater& RawInflater::operator=(RawInflater&&) noexcept = default;
RawInflater::~RawInflater() = default;

Result<RawInflater::Step> RawInflater::step(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
  State& s = *state_;
  if (s.finished) return Step{0, 0, true};
  if (!s.initialised) {
    if (inflateInit2(&s.stream, kRawWindowBits) != Z_OK) return fail("Deflate decoder could not be created");
    s.initialised = true;
  }
  const std::size_t in_piece = std::min(input.size(), kMaxPiece);
  const std::size_t out_piece = std::min(output.size(), kMaxPiece);
  s.stream.next_in = const_cast<Bytef*>(input.data());
  s.stream.avail_in = static_cast<uInt>(in_piece);
  // zlib refuses a null output pointer even when no room is offered, yet the
  // end of a stream may well be reached with none.
  std::uint8_t no_room = 0;
  s.stream.next_out = output.empty() ? &no_room : output.data();
  s.stream.avail_out = static_cast<uInt>(out_piece);
  const int rc = ::inflate(&s.stream, Z_NO_FLUSH);
  Step step;
  step.consumed = in_piece - s.stream.avail_in;
  step.produced = out_piece - s.stream.avail_out;
  if (rc == Z_STREAM_END) {
    s.finished = true;
    step.finished = true;
    return step;
  }
  if (rc == Z_OK || rc == Z_BUF_ERROR) return step;
  return fail(std::string(kDamaged));
}

}  // namespace ck
