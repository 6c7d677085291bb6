/*
 * Computes SHA-256 digests through OpenSSL, either in steps or in one call. In steps, create()
 * sets up a context, update() feeds it any number of times and finish() ends it; no update may
 * follow finish(). State owns the context, and a moved-from Sha256 has none and must not be fed or
 * finished.
 */
#include <openssl/evp.h>

#include "base/hex.hpp"
#include "platform/sha256.hpp"

namespace ck {

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
  // Freeing a null context does nothing, so a failed create() cleans up here too.
  ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

Result<Sha256> Sha256::create() {
  auto state = std::make_unique<State>();
  state->context = EVP_MD_CTX_new();
  if (state->context == nullptr) return fail("SHA-256 provider error: out of memory");
  if (EVP_DigestInit_ex(state->context, EVP_sha256(), nullptr) != 1) return fail("SHA-256 init error");
  return Sha256(std::move(state));
}

Status Sha256::update(std::span<const std::uint8_t> bytes) {
  if (EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) return fail("SHA-256 error");
  return ok();
}

Result<Sha256Digest> Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  // Checks the length so that a digest is returned only when it fills the whole array.
  if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 || length != digest.size()) {
    return fail("SHA-256 error");
  }
  return digest;
}

Result<std::string> sha256_hex(std::span<const std::uint8_t> bytes) {
  Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    return fail("SHA-256 error");
  }
  return to_lower_hex(digest);
}

}  // namespace ck
