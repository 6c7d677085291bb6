#include <io.h>

#include <cstdio>

#include "platform/terminal.hpp"

namespace ck {

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace ck
