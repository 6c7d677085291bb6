// ScopedEnvironment: changes environment variables for one test and puts
// back every variable it touched (value or absence) when it goes out of
// scope. Goes through the platform layer, so the same code serves the
// Windows build. Not thread-safe: tests that use it run single-threaded.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ck::test {

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void set(std::string_view name, const std::filesystem::path& value);
  void unset(std::string_view name);

 private:
  void remember(std::string_view name);
  std::map<std::string, std::optional<std::filesystem::path>> saved_;
};

}  // namespace ck::test
