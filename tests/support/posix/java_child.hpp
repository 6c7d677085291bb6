// JavaChild: one of the test support's Java programs (the game's and the
// server's stand-ins) as a child process, talked to in lines over its
// standard input and output. Closing its input tells it to let go and exit.
// POSIX only; used from one test thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ck::test {

class JavaChild {
 public:
  // Empty when Java programs can be started here; otherwise why not.
  [[nodiscard]] static std::string unavailable_reason();

  // Starts `main_class` of the support's class folder with `arguments`;
  // false (with a test failure added) when it could not be started.
  bool start(const std::string& main_class, const std::vector<std::string>& arguments);
  // One line of its output; empty when it closed its output first.
  [[nodiscard]] std::string read_line();
  void write_line(const std::string& line);
  // Closes its input and waits for it to exit.
  void stop();

  JavaChild() = default;
  JavaChild(const JavaChild&) = delete;
  JavaChild& operator=(const JavaChild&) = delete;
  ~JavaChild() { stop(); }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
};

}  // namespace ck::test
