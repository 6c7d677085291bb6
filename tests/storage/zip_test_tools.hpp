// Helpers for the ZIP tests: test data that looks like world files, and
// running the independent archive tools (python3, zip, unzip, 7z) that write
// and check archives beside our own code.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace ck::test {

// Bytes with some repetition (compressible about like world data) from a seed.
inline std::vector<std::uint8_t> sample_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = (random() % 4 == 0) ? static_cast<std::uint8_t>(random()) : static_cast<std::uint8_t>(i / 64);
  }
  return bytes;
}

inline std::vector<std::uint8_t> to_bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

inline bool have_tool(std::string_view name) {
  const std::string command = "command -v " + std::string(name) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Runs a shell command; true when it exits with status 0. Output is hidden.
inline bool run_quietly(const std::string& command) {
  const std::string quiet = "(" + command + ") >/dev/null 2>&1";
  return std::system(quiet.c_str()) == 0;
}

}  // namespace ck::test
