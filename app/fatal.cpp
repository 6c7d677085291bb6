#include "app/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace ck::app {

void fatal_error(std::string_view message) {
  std::fprintf(stderr, "cairnkeep: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace ck::app
