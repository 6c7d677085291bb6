// TempDir: a fresh folder for one test, removed with everything in it when
// the test ends. Helpers to write and read small files in tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ck::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path operator/(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// Writes bytes to a file, creating its parent folders.
void write_file(const std::filesystem::path& path, std::string_view bytes);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
[[nodiscard]] std::string read_file(const std::filesystem::path& path);

// Copies a fixture (a folder of tests/fixtures) into `destination`.
void copy_fixture(std::string_view relative, const std::filesystem::path& destination);
[[nodiscard]] std::filesystem::path fixture_path(std::string_view relative);

// `size` pseudo-random bytes from a fixed seed: incompressible content that
// is the same on every run.
[[nodiscard]] std::string random_text(std::size_t size, std::uint32_t seed);

// The names of a folder's entries (lossy UTF-8), sorted; none when it cannot
// be listed.
[[nodiscard]] std::vector<std::string> names_in(const std::filesystem::path& folder);

// A text's bytes, as the byte interfaces take them (a view: the text must
// outlive it).
[[nodiscard]] inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
// The same bytes, owned.
[[nodiscard]] inline std::vector<std::uint8_t> byte_vector(std::string_view text) {
  const auto bytes = bytes_of(text);
  return {bytes.begin(), bytes.end()};
}

// The paths of every regular file below `root`, sorted; none when it is absent.
[[nodiscard]] std::vector<std::filesystem::path> files_below(const std::filesystem::path& root);

// Every regular file below `root` as relative path -> content.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> tree_contents(const std::filesystem::path& root);

}  // namespace ck::test
