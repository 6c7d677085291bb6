// LineSplitter: turns the bytes that arrive from a pipe, in pieces of any
// size, into whole lines (without the line end, a CR before the LF dropped)
// for a handler; finish() hands over a last line that has no line end.
// Used by the child-process runners of both systems. One thread at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ck {

class LineSplitter {
 public:
  using Handler = std::function<void(std::string_view line)>;
  explicit LineSplitter(const Handler& handler) : handler_(handler) {}

  void add(const char* data, std::size_t size) {
    pending_.append(data, size);
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
      deliver(std::string_view(pending_).substr(start, end - start));
    }
    pending_.erase(0, start);
  }

  void finish() {
    if (!pending_.empty()) deliver(pending_);
    pending_.clear();
  }

 private:
  void deliver(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (handler_) handler_(line);
  }
  const Handler& handler_;
  std::string pending_;
};

}  // namespace ck
