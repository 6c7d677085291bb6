// Progress: how long operations report how far they are. Callbacks may come
// from worker threads; implementations must be thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

namespace ck {

class Progress {
 public:
  virtual ~Progress() = default;
  // `done` of `total` units (bytes or items) of the named stage.
  virtual void update(std::string_view stage, std::uint64_t done, std::uint64_t total) = 0;
};

class NullProgress final : public Progress {
 public:
  void update(std::string_view, std::uint64_t, std::uint64_t) override {}
};

}  // namespace ck
