/*
 * Implements an off-site target by turning each operation into one or more rclone commands and
 * reading back which files they completed. Copies, staged moves and removals go through
 * run_listed, which writes the paths to a temporary list file, runs the command and matches
 * rclone's log against the list. The result can be partial: `done` holds what succeeded even when
 * `problem` is set, so callers must look at both. Manifest-like files sent whole are first copied
 * into the incoming folder and then moved, so the copy has to come before the moves. Listings are
 * parsed from JSON, with their times converted to Unix seconds.
 */
#include "offsite/rclone_target.hpp"

#include <fmt/format.h>

#include <atomic>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "offsite/offsite_layout.hpp"
#include "platform/file.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"

namespace fs = std::filesystem;

namespace ck::offsite {
namespace {

using Json = nlohmann::json;

// rclone's "directory not found" exit status.
constexpr int kDirectoryNotFound = 3;

// Counts days from 1970-01-01. January and February are treated as the end of the previous year,
// which puts the leap day last. For 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306 and doe
// 135080, and 4 * 146097 + 135080 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Rounds down for negative years too: January of year 0 has y = -1, which gives era -1 and yoe
  // 399. Plain division would give era 0 and a negative yoe that wraps when made unsigned.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The number of `count` digits at `at`, or nothing.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  // Text that is too short is refused before any character is read, which parse_rfc3339 relies on
  // for its own bounds.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// A list file of paths, one a line, removed when it goes.
class ListFile {
 public:
  static Result<ListFile> write(const fs::path& folder, std::span<const std::string> paths) {
    // Shared by all targets of the process, so two lists in the same folder do not get the same
    // name.
    static std::atomic<unsigned> counter{0};
    if (auto made = create_folders(folder); !made) {
      return fail("cannot create {}: {}", path_to_lossy_utf8(folder), made.error().message);
    }
    fs::path path = folder / fmt::format("rclone-list-{}.txt", counter.fetch_add(1));
    std::string text;
    for (const std::string& line : paths) text += line + "\n";
    auto file = File::open(path, File::Mode::CreateTruncate);
    Status written = file ? file->write_all(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
                          : Status(std::unexpected(file.error()));
    // Closing is checked as well, since a write error may show only then; rclone must not be given
    // a shortened list.
    if (written && file) written = file->close();
    if (!written) {
      remove_path_quietly(path);
      return fail("cannot write {}: {}", path_to_lossy_utf8(path), written.error().message);
    }
    return ListFile(std::move(path));
  }
  // The source path is cleared explicitly because a moved-from path has no specified value;
  // otherwise its destructor could remove the file the new owner still needs.
  ListFile(ListFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  ListFile& operator=(ListFile&&) = delete;
  ~ListFile() {
    if (!path_.empty()) remove_path_quietly(path_);
  }
  [[nodiscard]] std::string text() const { return path_to_lossy_utf8(path_); }

 private:
  explicit ListFile(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

}  // namespace

std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
  const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  // The digit checks must come first: a value for `second` proves that the text has at least 19
  // characters, so the separators can be indexed without further checks.
  if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  std::size_t at = 19;
  // Fractions of a second are skipped, whatever their length, and so cut off rather than rounded.
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  }
  std::int64_t offset = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    // The offset is laid out as sign, two digits, colon, two digits, which is why `at` moves on by
    // 6.
    const auto hours = digits(text, at + 1, 2), minutes = digits(text, at + 4, 2);
    if (!hours || !minutes || at + 3 >= text.size() || text[at + 3] != ':') return std::nullopt;
    offset = (*hours * 60 + *minutes) * 60;
    if (text[at] == '-') offset = -offset;
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  const std::int64_t days = days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
  // Local time minus offset is UTC: 15:55:08+01:00 has offset 3600 and becomes 14:55:08.
  return days * 86400 + *hour * 3600 + *minute * 60 + *second - offset;
}

RcloneTarget::RcloneTarget(RcloneRunner runner, std::string remote, fs::path work_folder)
    : runner_(std::move(runner)), remote_(std::move(remote)), work_folder_(std::move(work_folder)) {}

std::string RcloneTarget::at(std::string_view relative) const {
  if (relative.empty()) return remote_;
  // No slash is added after a colon or slash: "remote:" and "a" give "remote:a", since "remote:/a"
  // can mean another place on some remotes, while "remote:path" gives "remote:path/a".
  if (remote_.ends_with(':') || remote_.ends_with('/')) return remote_ + std::string(relative);
  return remote_ + "/" + std::string(relative);
}

// The three steps build on each other and the first failure ends the check. The folder is created
// if needed and stays; the test file is removed by the last step, so a failure or stop before that
// can leave it on the target.
Status RcloneTarget::check_writable(const StopFlag* stop) {
  const auto step = [&](std::vector<std::string> arguments) -> Status {
    const RcloneRun run = CK_TRY(runner_.run(std::move(arguments), nullptr, "check", stop));
    if (run.exit_code != 0 || run.stopped) return std::unexpected(describe_rclone_failure(run, remote_));
    return ok();
  };
  CK_TRY(step({"mkdir", remote_}));
  CK_TRY(step({"touch", at(kWriteTestName)}));
  return step({"deletefile", at(kWriteTestName)});
}

Result<std::vector<TargetFile>> RcloneTarget::list(const StopFlag* stop) {
  const RcloneRun run = CK_TRY(runner_.run(
      {"lsjson", "--recursive", "--files-only", "--no-mimetype", "--fast-list", remote_}, nullptr, "list", stop));
  std::vector<TargetFile> files;
  // A target folder that does not exist is an empty listing, not an error, so a first sync can
  // start. A stopped run is excluded, because an empty result would then claim that the target
  // holds nothing.
  if (run.exit_code == kDirectoryNotFound && !run.stopped) return files;  // nothing sent there yet
  if (run.exit_code != 0 || run.stopped) return std::unexpected(describe_rclone_failure(run, remote_));
  const Json listing = Json::parse(run.output, nullptr, /*allow_exceptions=*/false);
  if (listing.is_discarded() || !listing.is_array()) {
    return fail("rclone gave a listing of {} that is not a JSON list", remote_);
  }
  for (const Json& entry : listing) {
    if (!entry.is_object()) continue;
    const auto path = entry.find("Path");
    const auto size = entry.find("Size");
    const auto is_dir = entry.find("IsDir");
    // An entry without a usable path or size is left out. A negative size, which rclone gives when
    // the size is unknown, is not an unsigned number and is skipped here too.
    if (path == entry.end() || !path->is_string() || size == entry.end() || !size->is_number_unsigned()) continue;
    if (is_dir != entry.end() && is_dir->is_boolean() && is_dir->get<bool>()) continue;
    TargetFile file;
    file.path = path->get<std::string>();
    file.size = size->get<std::uint64_t>();
    if (const auto modified = entry.find("ModTime"); modified != entry.end() && modified->is_string()) {
      // A time that cannot be parsed leaves `modified` empty but keeps the file in the listing.
      file.modified = parse_rfc3339(modified->get_ref<const std::string&>());
    }
    files.push_back(std::move(file));
  }
  return files;
}

// The command line becomes `command`, the list option, then `tail`, which holds further flags and
// the source and destination. `deletions` selects which of the run's two file lists is proof of
// success.
TransferOutcome RcloneTarget::run_listed(std::vector<std::string> command, std::span<const std::string> paths,
                                         std::vector<std::string> tail, bool deletions, Progress* progress,
                                         std::string_view stage, const StopFlag* stop) {
  TransferOutcome outcome;
  if (paths.empty()) return outcome;
  // The list must stay alive until the run has ended, because its destructor removes the file
  // rclone reads.
  auto list = ListFile::write(work_folder_, paths);
  if (!list) return TransferOutcome{{}, list.error()};
  // The raw form takes lines literally, so a path that begins with "#" is not dropped as a
  // comment.
  command.push_back("--files-from-raw");
  command.push_back(list->text());
  command.insert(command.end(), tail.begin(), tail.end());
  auto run = runner_.run(std::move(command), progress, stage, stop);
  if (!run) return TransferOutcome{{}, run.error()};
  const bool clean = run->exit_code == 0 && !run->stopped;
  // rclone skips a missing file of a delete list in silence: it is gone.
  if (deletions && clean) {
    outcome.done.assign(paths.begin(), paths.end());
    return outcome;
  }
  // A set, so a path logged twice counts once; `done` follows the order of `paths`, not of the
  // log.
  const std::set<std::string> named(deletions ? run->deletions.begin() : run->transfers.begin(),
                                    deletions ? run->deletions.end() : run->transfers.end());
  for (const std::string& path : paths) {
    if (named.contains(path)) outcome.done.push_back(path);
  }
  if (!clean) {
    outcome.problem = describe_rclone_failure(*run, remote_);
  } else if (outcome.done.size() != paths.size()) {
    // The search always finds a path here: the counts differ, so at least one path was not named.
    const auto missing =
        std::find_if(paths.begin(), paths.end(), [&](const std::string& p) { return !named.contains(p); });
    outcome.problem = Error{fmt::format("rclone did not copy {} of {} file(s) to or from {}, {} among them",
                                        paths.size() - outcome.done.size(), paths.size(), remote_, *missing)};
  }
  return outcome;
}

TransferOutcome RcloneTarget::send(const fs::path& source, std::span<const OutgoingFile> files, Progress* progress,
                                   const StopFlag* stop) {
  std::vector<std::string> paths;
  for (const OutgoingFile& file : files) paths.push_back(file.path);
  // With --no-check-dest rclone copies without comparing first. Otherwise it would skip files
  // already there without logging a copy, and run_listed would report them as missing.
  return run_listed({"copy"}, paths, {"--no-check-dest", path_to_lossy_utf8(source), remote_}, false, progress,
                    "upload", stop);
}

// With "a/b/c", the file is copied to the incoming folder as "a/b/c", then "b/c" is moved from the
// incoming "a" to the target's "a", and `done` gets "a/b/c" again. A failure does not end the
// work: files that arrived are still moved, later groups and top-level files are still tried, and
// the first problem is the one reported.
TransferOutcome RcloneTarget::send_whole(const fs::path& source, std::span<const OutgoingFile> files,
                                         Progress* progress, const StopFlag* stop) {
  // By first folder; a file at the top has no folder to move it into and
  // goes straight to its place.
  std::map<std::string, std::vector<std::string>> groups;
  std::vector<OutgoingFile> at_top;
  for (const OutgoingFile& file : files) {
    const auto [first, rest] = split_first(file.path);
    if (rest.empty()) {
      at_top.push_back(file);
    } else {
      groups[std::string(first)].push_back(file.path);
    }
  }
  TransferOutcome outcome;
  std::vector<std::string> incoming;
  for (const auto& [group, paths] : groups) incoming.insert(incoming.end(), paths.begin(), paths.end());
  // One copy serves all groups, so only the moves need a process per group.
  TransferOutcome staged =
      run_listed({"copy"}, incoming, {"--no-check-dest", path_to_lossy_utf8(source), at(kIncomingFolderName)}, false,
                 progress, "upload", stop);
  outcome.problem = staged.problem;
  const std::set<std::string> arrived(staged.done.begin(), staged.done.end());
  for (const auto& [group, paths] : groups) {
    std::vector<std::string> inside;
    for (const std::string& path : paths) {
      // Only files that reached the incoming folder may be moved; the paths are cut to be relative
      // to the group, as both ends of the move already include it.
      if (arrived.contains(path)) inside.emplace_back(split_first(path).second);
    }
    if (inside.empty()) continue;
    const std::string from = at(std::string(kIncomingFolderName) + "/" + group);
    // Runs without progress, as the move's own byte counts would otherwise replace those of the
    // upload.
    TransferOutcome moved = run_listed({"move"}, inside, {from, at(group)}, false, nullptr, "upload", stop);
    for (const std::string& name : moved.done) outcome.done.push_back(group + "/" + name);
    if (moved.problem && !outcome.problem) outcome.problem = moved.problem;
  }
  if (!at_top.empty()) {
    TransferOutcome direct = send(source, at_top, progress, stop);
    outcome.done.insert(outcome.done.end(), direct.done.begin(), direct.done.end());
    if (direct.problem && !outcome.problem) outcome.problem = direct.problem;
  }
  return outcome;
}

// Moves run in the order given and stop at the first failure, leaving the later ones untried.
// `done` lists the old names, not the new ones.
TransferOutcome RcloneTarget::rename(std::span<const std::pair<std::string, std::string>> moves, const StopFlag* stop) {
  TransferOutcome outcome;
  for (const auto& [from, to] : moves) {
    auto run = runner_.run({"moveto", at(from), at(to)}, nullptr, "rename", stop);
    if (!run) return TransferOutcome{std::move(outcome.done), run.error()};
    if (run->exit_code != 0 || run->stopped) {
      outcome.problem = describe_rclone_failure(*run, remote_);
      break;
    }
    outcome.done.push_back(from);
  }
  return outcome;
}

TransferOutcome RcloneTarget::remove(std::span<const std::string> paths, const StopFlag* stop) {
  // Passing true for deletions makes a clean run count every path as done, including those that
  // were already gone.
  return run_listed({"delete"}, paths, {remote_}, true, nullptr, "remove", stop);
}

TransferOutcome RcloneTarget::fetch(std::span<const std::string> paths, const fs::path& destination, Progress* progress,
                                    const StopFlag* stop) {
  // The reverse of send: the remote is the source, and files land under `destination` with their
  // relative paths, replacing files already there.
  return run_listed({"copy"}, paths, {"--no-check-dest", remote_, path_to_lossy_utf8(destination)}, false, progress,
                    "download", stop);
}

}  // namespace ck::offsite
