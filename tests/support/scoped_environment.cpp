/*
 * Changes environment variables for a test and undoes the changes in the destructor, from a map
 * that remember() fills before each change.
 */
#include "tests/support/scoped_environment.hpp"

#include <gtest/gtest.h>

#include "platform/known_folders.hpp"

namespace ck::test {

ScopedEnvironment::~ScopedEnvironment() {
  for (const auto& [name, value] : saved_) {
    const auto restored = value ? set_environment(name, *value) : unset_environment(name);
    EXPECT_TRUE(restored) << "cannot restore " << name;
  }
}

void ScopedEnvironment::remember(std::string_view name) {
  const std::string key(name);
  // Only the first call for a name saves anything: after two set() calls the map still holds the
  // value from before the first.
  if (!saved_.contains(key)) saved_.emplace(key, environment_path(name));
}

void ScopedEnvironment::set(std::string_view name, const std::filesystem::path& value) {
  remember(name);
  ASSERT_TRUE(set_environment(name, value)) << "cannot set " << name;
}

void ScopedEnvironment::unset(std::string_view name) {
  remember(name);
  ASSERT_TRUE(unset_environment(name)) << "cannot unset " << name;
}

}  // namespace ck::test
