// child_stand_in: the other program of the child-process tests, with no code
// of the program under test.
//
//   child_stand_in echo ARG...   each argument on its own line on stdout (UTF-8),
//                                two lines on stderr, exit status 3
//   child_stand_in flood N       N bytes on stdout and N short lines on stderr,
//                                interleaved (both pipes fill up), exit status 0
//   child_stand_in sleep         "sleeping" on stderr, then sleeps for a minute
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

int run(const std::vector<std::string>& arguments) {
  if (arguments.size() >= 2 && arguments[1] == "echo") {
    for (std::size_t i = 2; i < arguments.size(); ++i) std::printf("%s\n", arguments[i].c_str());
    std::fputs("first error line\n", stderr);
    std::fputs("second error ", stderr);
    std::fflush(stderr);
    std::fputs("line\n", stderr);
    return 3;
  }
  if (arguments.size() == 3 && arguments[1] == "flood") {
    const long count = std::strtol(arguments[2].c_str(), nullptr, 10);
    for (long i = 0; i < count; ++i) {
      std::fputc('x', stdout);
      std::fputs("e\n", stderr);
    }
    return 0;
  }
  if (arguments.size() == 2 && arguments[1] == "sleep") {
    std::fputs("sleeping\n", stderr);
    std::fflush(stderr);
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  }
  return 2;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 1u, '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text.data(), size, nullptr, nullptr);
    text.resize(text.size() - 1);
    arguments.push_back(std::move(text));
  }
  return run(arguments);
}
#else
int main(int argc, char** argv) {
  return run(std::vector<std::string>(argv, argv + argc));
}
#endif
