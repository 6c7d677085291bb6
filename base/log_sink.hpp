// LogSink: where long-running core operations report their log lines.
//
// The core never prints; it hands each message to a sink. The monitor log
// implements it, and the command line wraps it to echo lines to stdout.
// Implementations must be safe to call from any thread.
#pragma once

#include <string_view>

namespace ck {

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void log(std::string_view message) = 0;
};

// A sink that drops every message.
class NullLogSink final : public LogSink {
 public:
  void log(std::string_view) override {}
};

}  // namespace ck
