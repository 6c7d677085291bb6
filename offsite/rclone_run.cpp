/*
 * Runs rclone as a child process, turns what it logs into a RcloneRun, and turns a failed
 * RcloneRun into an error the user can act on. While the child runs, its log lines go through
 * read_rclone_line, which fills the file lists, errors and byte counts; a watch reads those same
 * counts to notice transfers that no longer move. A non-zero exit status is still a value here,
 * not an error: the caller has to check it and then ask describe_rclone_failure for the message,
 * which is chosen by searching the logged errors.
 */
#include "offsite/rclone_run.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "platform/child_process.hpp"

namespace ck::offsite {
namespace {

using Json = nlohmann::json;

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [text](std::string_view p) { return text.starts_with(p); });
}

std::string lowercase(std::string_view text) {
  std::string lower(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // UTF-8 bytes are where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [text](std::string_view p) { return text.find(p) != text.npos; });
}

// Text from rclone that goes into one of our messages: valid UTF-8 on one line.
std::string one_line(std::string_view text) {
  std::string line = is_valid_utf8(text) ? std::string(text) : lossy_utf8(text);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The remote's name: the part of the target before its first ":".
std::string_view remote_name(std::string_view target) {
  // Without a colon, find gives npos and the whole target is returned; "drive:backup" gives
  // "drive".
  return target.substr(0, target.find(':'));
}

}  // namespace

void read_rclone_line(std::string_view line, RcloneRun& run, Progress* progress, std::string_view stage) {
  if (line.empty()) return;
  const Json record = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (record.is_discarded() || !record.is_object()) {
    run.errors.push_back(one_line(line));
    return;
  }
  // A key that is absent or not a string reads as empty text, so an unusual record is passed over
  // instead of throwing.
  const auto text = [&record](const char* key) -> std::string {
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  const std::string level = text("level");
  const std::string message = text("msg");
  const std::string object = text("object");
  // Statistics are handled first and return, so such a record is never taken for an error or a
  // finished file, whatever its level.
  if (const auto stats = record.find("stats"); stats != record.end() && stats->is_object()) {
    const auto bytes = stats->find("bytes");
    const auto total = stats->find("totalBytes");
    const auto transfers = stats->find("transfers");
    const auto total_transfers = stats->find("totalTransfers");
    // Both byte counts are needed; without them the values of the previous record stay.
    if (bytes != stats->end() && bytes->is_number_unsigned() && total != stats->end() && total->is_number_unsigned()) {
      run.bytes = bytes->get<std::uint64_t>();
      run.total_bytes = total->get<std::uint64_t>();
      run.transferring = run.bytes < run.total_bytes;
      if (transfers != stats->end() && total_transfers != stats->end() && transfers->is_number_unsigned() &&
          total_transfers->is_number_unsigned()) {
        // Bytes alone can look finished while files remain: 100 of 100 bytes with 2 of 3 files
        // done still counts as transferring.
        run.transferring = run.transferring || transfers->get<std::uint64_t>() < total_transfers->get<std::uint64_t>();
      }
      if (progress != nullptr) progress->update(stage, run.bytes, run.total_bytes);
    }
    return;
  }
  if (level == "error" || level == "critical" || level == "fatal") {
    run.errors.push_back(one_line(object.empty() ? message : fmt::format("{}: {}", object, message)));
    return;
  }
  if (object.empty()) return;
  // Only the start is compared, because rclone adds details, as in "Copied (new)".
  if (starts_with_any(message, {"Copied", "Multi-thread Copied", "Moved"})) {
    run.transfers.push_back(object);
  } else if (message.starts_with("Deleted")) {
    run.deletions.push_back(object);
  }
}

Result<RcloneRun> RcloneRunner::run(std::vector<std::string> arguments, Progress* progress, std::string_view stage,
                                    const StopFlag* stop) const {
  static constexpr std::array<std::string_view, 11> kFlags = {
      "--use-json-log",    "-v",  "--stats", "1s", "--retries", "1", "--low-level-retries", "3", "--ask-password=false",
      "--stats-log-level", "INFO"};
  arguments.insert(arguments.end(), kFlags.begin(), kFlags.end());
  RcloneRun run;
  using Clock = std::chrono::steady_clock;
  Clock::time_point moved = Clock::now();
  std::uint64_t last_bytes = 0;
  // The clock restarts when the byte count changes and also while nothing is being transferred, so
  // a long listing or check is not taken for a stall.
  const auto watch = [&] {
    if (run.bytes != last_bytes || !run.transferring) {
      last_bytes = run.bytes;
      moved = Clock::now();
      return;
    }
    const auto still = Clock::now() - moved;
    // An error logged at any earlier point of the run shortens the wait: after 60 seconds without
    // new bytes a run with an error is stalled, while one without errors goes on. Once set, the
    // flag stays set.
    if (still > kStallSilent || (!run.errors.empty() && still > kStallAfterError)) run.stalled = true;
  };
  // Both callbacks run the watch: the first after a line has updated the counts, the second before
  // it answers whether the child should be ended.
  auto outcome = run_child_process(
      program_, arguments,
      [&](std::string_view line) {
        read_rclone_line(line, run, progress, stage);
        watch();
      },
      [&] {
        watch();
        return run.stalled || stop_requested(stop);
      });
  if (!outcome) return fail("rclone is missing: {}", outcome.error().message);
  run.exit_code = outcome->exit_code;
  // A stall ends the child by the same route as a stop request, so it is taken out here to keep
  // the two apart.
  run.stopped = outcome->stopped && !run.stalled;
  run.output = std::move(outcome->output);
  return run;
}

// The kind of failure is looked for in all errors together, but the message quotes only the first.
// The checks run from top to bottom and the first match wins: errors holding both "access denied"
// and "timeout" are reported as refused credentials.
Error describe_rclone_failure(const RcloneRun& run, std::string_view target) {
  if (run.stopped) return Error{fmt::format("{} {}", target, kStoppedMessage)};
  // The first error says what went wrong; later ones repeat it per file.
  const std::string said =
      run.errors.empty() ? fmt::format("rclone ended with status {}", run.exit_code) : run.errors.front();
  std::string all;
  // The line break keeps a search text from matching across the end of one error and the start of
  // the next. As the errors are lowercased, the search texts below must be lowercase too.
  for (const std::string& error : run.errors) all += lowercase(error) + "\n";
  if (contains_any(all, {"didn't find section in config file", "didn't find section in config"})) {
    return Error{fmt::format("the rclone remote \"{}\" is not configured; add it with `rclone config`",
                             one_line(remote_name(target)))};
  }
  if (contains_any(all, {"unable to decrypt configuration", "rclone_config_pass", "configuration is encrypted"})) {
    return Error{fmt::format("rclone's configuration is encrypted; set RCLONE_CONFIG_PASS for Cairnkeep: {}", said)};
  }
  if (contains_any(all, {"unable to authenticate", "permission denied (publickey", "401 unauthorized", "unauthorized",
                         "403 forbidden", "accessdenied", "access denied", "invalidaccesskeyid",
                         "signaturedoesnotmatch", "invalid_grant", "invalid_client", "authentication failed",
                         "couldn't fetch token", "token expired", "login failed", "bad credentials"})) {
    return Error{fmt::format("{} refused the credentials; check the remote with `rclone config`: {}", target, said)};
  }
  if (contains_any(all, {"no space left", "quota", "storage full", "insufficient storage", "disk full",
                         "not enough space", "507 ", "entitytoolarge", "over capacity"})) {
    return Error{fmt::format("{} is full: {}", target, said)};
  }
  // Short texts such as "eof" and "timeout" match easily, so this check comes after the more
  // specific ones.
  if (contains_any(all, {"connection refused", "no such host", "i/o timeout", "network is unreachable",
                         "no route to host", "connection reset", "broken pipe", "eof", "tls handshake timeout",
                         "timeout", "dial tcp", "temporary failure in name resolution", "connection lost",
                         "use of closed network connection", "host is down", "couldn't connect"})) {
    return Error{fmt::format("{} cannot be reached (offline?): {}", target, said)};
  }
  return Error{fmt::format("rclone failed on {}: {}", target, said)};
}

}  // namespace ck::offsite
