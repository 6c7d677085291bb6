// SHA-256 through the system's cryptography provider.
//
// Sha256 hashes a stream of any length; sha256_hex hashes one buffer. A
// Sha256 object belongs to one thread at a time; separate objects may be
// used concurrently.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/result.hpp"

namespace ck {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  // Opens the provider and starts a hash.
  [[nodiscard]] static Result<Sha256> create();

  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  ~Sha256();

  [[nodiscard]] Status update(std::span<const std::uint8_t> bytes);
  // Ends the hash; the object may not be updated afterwards.
  [[nodiscard]] Result<Sha256Digest> finish();

 private:
  struct State;
  explicit Sha256(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The digest text (64 lowercase hexadecimal digits) of one buffer.
[[nodiscard]] Result<std::string> sha256_hex(std::span<const std::uint8_t> bytes);

}  // namespace ck
