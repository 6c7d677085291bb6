// The packets of a game server's remote console (the Source RCON framing, as
// Minecraft's server speaks it): a little-endian int32 length that counts
// the bytes after it, then int32 id, int32 type, the body, and two NUL bytes
// (the body's terminator and an empty second string).
//
// Types: 3 logs in (body: the password), 2 runs a command (body: the
// command); the server answers a login with type 2 and the request's id, or
// id -1 for a wrong password, and a command with type 0 and the request's
// id, one packet per 4096 bytes of its reply text.
//
// Pure functions and a plain buffer; used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace ck {

inline constexpr std::int32_t kRconLogin = 3;
inline constexpr std::int32_t kRconCommand = 2;
inline constexpr std::int32_t kRconLoginReply = 2;
inline constexpr std::int32_t kRconCommandReply = 0;
// The id with which a server refuses a login.
inline constexpr std::int32_t kRconLoginRefused = -1;
// The server splits a reply into packets of at most this many body bytes.
inline constexpr std::size_t kRconReplyChunk = 4096;

struct RconPacket {
  std::int32_t id = 0;
  std::int32_t type = 0;
  std::string body;

  friend bool operator==(const RconPacket&, const RconPacket&) = default;
};

[[nodiscard]] std::vector<std::uint8_t> encode_rcon_packet(const RconPacket& packet);

// Collects received bytes and hands out whole packets, however the bytes
// were split on the way.
class RconPacketReader {
 public:
  void add(std::span<const std::uint8_t> bytes);
  // The next whole packet, nothing while it is still incomplete. Fails with
  // "malformed packet (length {})" when the length field cannot belong to a
  // packet (under 10 bytes, or over the limit below).
  [[nodiscard]] Result<std::optional<RconPacket>> next();

  // The largest packet accepted: a whole reply chunk with generous room.
  static constexpr std::int32_t kMaxLength = 1 << 20;

 private:
  std::vector<std::uint8_t> pending_;
};

}  // namespace ck
