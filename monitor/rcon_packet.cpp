/*
 * Turns a packet into framed bytes and cuts framed bytes back into packets. The encoder builds a
 * fresh buffer on each call. The reader gathers bytes in `pending_` until next() finds a whole
 * frame at the front, which it decodes and erases, so one add() may call for several next() calls.
 */
#include "monitor/rcon_packet.hpp"

#include <algorithm>

namespace ck {
namespace {

// id, type, and the two terminating NUL bytes.
constexpr std::int32_t kMinLength = 10;

void put_int32(std::vector<std::uint8_t>& out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  // Low byte first, whatever the byte order of the machine: 14 goes out as 0E 00 00 00.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

std::int32_t get_int32(const std::uint8_t* bytes) {
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | bytes[i];
  return static_cast<std::int32_t>(bits);
}

}  // namespace

std::vector<std::uint8_t> encode_rcon_packet(const RconPacket& packet) {
  std::vector<std::uint8_t> out;
  // 14 is the length field's own 4 bytes plus kMinLength.
  out.reserve(packet.body.size() + 14);
  put_int32(out, static_cast<std::int32_t>(packet.body.size()) + kMinLength);
  put_int32(out, packet.id);
  put_int32(out, packet.type);
  out.insert(out.end(), packet.body.begin(), packet.body.end());
  out.push_back(0);
  out.push_back(0);
  return out;
}

void RconPacketReader::add(std::span<const std::uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

Result<std::optional<RconPacket>> RconPacketReader::next() {
  if (pending_.size() < 4) return std::optional<RconPacket>();
  const std::int32_t length = get_int32(pending_.data());
  // Checked before waiting for the rest, so a bad length fails at once. Nothing is erased, so a
  // further next() fails the same way.
  if (length < kMinLength || length > kMaxLength) return fail("malformed packet (length {})", length);
  const auto total = static_cast<std::size_t>(length) + 4;
  if (pending_.size() < total) return std::optional<RconPacket>();

  RconPacket packet;
  packet.id = get_int32(pending_.data() + 4);
  packet.type = get_int32(pending_.data() + 8);
  // The body runs up to its NUL terminator; servers that leave out the
  // empty second string still frame correctly by the length.
  const auto* body_begin = pending_.data() + 12;
  // A 5-byte body has length 15 and total 19, so the search covers bytes 12 to 18 and stops at
  // byte 17.
  const auto* body_end = pending_.data() + total;
  packet.body.assign(body_begin, std::find(body_begin, body_end, std::uint8_t{0}));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(total));
  return std::optional<RconPacket>(std::move(packet));
}

}  // namespace ck
