// SHA-256 through Windows CNG (bcrypt). Every failure carries the NTSTATUS
// as a signed decimal number.
//
// Opening an algorithm provider is the expensive step of CNG (it loads and
// initialises the provider), and one provider handle may create hashes on
// any number of threads at once. So the provider is opened once, on first
// use, and kept for the life of the process; each hash has its own object,
// created and destroyed around its data.
// <windows.h> first: the headers below need its types.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <limits>
#include <mutex>

#include "base/hex.hpp"
#include "platform/sha256.hpp"

namespace ck {
namespace {

bool succeeded(NTSTATUS status) {
  return status >= 0;
}

// What a use after finish reports: the hash handle is no longer usable.
constexpr NTSTATUS kInvalidHandle = static_cast<NTSTATUS>(0xC0000008u);

long status_number(NTSTATUS status) {
  return static_cast<long>(status);
}

// BCryptHashData takes a 32-bit length: longer buffers go in pieces.
NTSTATUS hash_in_pieces(BCRYPT_HASH_HANDLE hash, std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kMaxPiece = std::numeric_limits<ULONG>::max();
  do {
    const std::size_t piece = std::min(bytes.size(), kMaxPiece);
    // CNG does not write through the input pointer; its signature is just not const.
    auto* data = const_cast<PUCHAR>(bytes.data());
    const NTSTATUS status = BCryptHashData(hash, data, static_cast<ULONG>(piece), 0);
    if (!succeeded(status)) return status;
    bytes = bytes.subspan(piece);
  } while (!bytes.empty());
  return 0;
}

// The process's SHA-256 provider; a failed open is tried again next time.
Result<BCRYPT_ALG_HANDLE> shared_provider() {
  static std::mutex mutex;
  static BCRYPT_ALG_HANDLE provider = nullptr;
  const std::lock_guard<std::mutex> lock(mutex);
  if (provider != nullptr) return provider;
  BCRYPT_ALG_HANDLE opened = nullptr;
  const NTSTATUS status = BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  if (!succeeded(status)) return fail("Windows SHA-256 provider error {}", status_number(status));
  provider = opened;
  return provider;
}

}  // namespace

struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool finished = false;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
  }
};

Sha256::Sha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

Result<Sha256> Sha256::create() {
  const BCRYPT_ALG_HANDLE provider = CK_TRY(shared_provider());
  auto state = std::make_unique<State>();
  const NTSTATUS status = BCryptCreateHash(provider, &state->hash, nullptr, 0, nullptr, 0, 0);
  if (!succeeded(status)) {
    state->hash = nullptr;
    return fail("Windows SHA-256 init error {}", status_number(status));
  }
  return Sha256(std::move(state));
}

Status Sha256::update(std::span<const std::uint8_t> bytes) {
  if (state_->finished) return fail("Windows SHA-256 error {}", status_number(kInvalidHandle));
  const NTSTATUS status = hash_in_pieces(state_->hash, bytes);
  if (!succeeded(status)) return fail("Windows SHA-256 error {}", status_number(status));
  return ok();
}

Result<Sha256Digest> Sha256::finish() {
  if (state_->finished) return fail("Windows SHA-256 error {}", status_number(kInvalidHandle));
  state_->finished = true;
  Sha256Digest digest{};
  const NTSTATUS status = BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  if (!succeeded(status)) return fail("Windows SHA-256 error {}", status_number(status));
  return digest;
}

Result<std::string> sha256_hex(std::span<const std::uint8_t> bytes) {
  // Create a hash object, hash, finish, destroy: the object is released by
  // the state whatever the outcome.
  Sha256 hasher = CK_TRY(Sha256::create());
  CK_TRY(hasher.update(bytes));
  const Sha256Digest digest = CK_TRY(hasher.finish());
  return to_lower_hex(digest);
}

}  // namespace ck
