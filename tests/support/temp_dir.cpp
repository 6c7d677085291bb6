/*
 * Gives tests a scratch folder and the file helpers around it: writing, reading, copying fixtures
 * and listing trees. The listings are sorted because directory iteration has no fixed order, so
 * tests can compare them directly.
 */
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/path_text.hpp"

#ifndef CAIRNKEEP_FIXTURES_DIR
#define CAIRNKEEP_FIXTURES_DIR "tests/fixtures"
#endif

namespace fs = std::filesystem;

namespace ck::test {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->name()) : std::string("test");
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  // The test name makes a leftover folder recognisable, cut to 40 characters to keep the path
  // short. The random number separates test processes running at once, and the counter separates
  // folders within one process.
  path_ = fs::temp_directory_path() /
          ("cairnkeep-" + name.substr(0, 40) + "-" + std::to_string(rd()) + "-" + std::to_string(counter++));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  // Errors go into a code that is then dropped, because an exception leaving a destructor would
  // end the program.
  std::error_code ignored;
  // A test may have taken rights away from the folder itself; without them its entries could not
  // be listed or removed.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

fs::path TempDir::operator/(std::string_view name) const {
  return path_ / path_from_utf8(name);
}

void write_file(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed assertion leaves only this function, so the calling test carries on after the failure
  // is recorded.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A file that cannot be opened reads as an empty string, so the result alone does not tell a
// missing file from an empty one.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

fs::path fixture_path(std::string_view relative) {
  return fs::path(CAIRNKEEP_FIXTURES_DIR) / path_from_utf8(relative);
}

void copy_fixture(std::string_view relative, const fs::path& destination) {
  fs::create_directories(destination);
  fs::copy(fixture_path(relative), destination, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // Fixtures are read-only; the copies must be writable like a real world.
  for (const auto& entry : fs::recursive_directory_iterator(destination)) {
    std::error_code ignored;
    fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ignored);
  }
}

std::string random_text(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::string text(size, '\0');
  // Keeps the low byte of each generator value; the standard fixes the mt19937 sequence, so a seed
  // gives the same text on every platform.
  for (auto& c : text) c = static_cast<char>(generator());
  return text;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error-code forms keep this from throwing: a folder that cannot be opened gives an empty
  // list, and a failure midway ends the loop with the names read so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(path_to_lossy_utf8(it->path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<fs::path> files_below(const fs::path& root) {
  std::vector<fs::path> found;
  if (!fs::exists(root)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::pair<std::string, std::string>> tree_contents(const fs::path& root) {
  std::vector<std::pair<std::string, std::string>> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = path_to_lossy_utf8(fs::relative(entry.path(), root));
    // Forward slashes let one expected list serve both Windows and POSIX.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    files.emplace_back(std::move(relative), read_file(entry.path()));
  }
  // Sorts by relative path, so two trees with the same files and contents compare equal.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace ck::test
