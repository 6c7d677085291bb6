/*
 * Runs a child program to its end, collecting its standard output whole and handing its standard
 * error to a line handler as it arrives. The arguments are quoted into one command line, and the
 * child gets two pipes and the NUL device as its standard streams. The calling thread then polls
 * standard error, the stop test and the process in turn, while a helper thread reads standard
 * output. A separate search finds a program's file in the folders of PATH.
 */
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/known_folders.hpp"
#include "platform/line_splitter.hpp"
#include "platform/path_text.hpp"
#include "platform/windows/win_text.hpp"

namespace ck {
namespace {

// Closes a handle once, when it goes.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  // A copy would close the same handle a second time.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  [[nodiscard]] HANDLE get() const { return handle_; }
  // Both null and INVALID_HANDLE_VALUE count as empty, because CreateFileW reports failure with
  // the latter. Clearing the member lets a handle be closed early and the destructor still run
  // harmlessly.
  void reset() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// One argument as CommandLineToArgvW (and the C runtime) reads it back:
// quoted when it is empty or holds a space, tab or quote; backslashes
// doubled where they precede a quote.
void append_quoted(std::wstring& line, const std::wstring& argument) {
  // Backslashes alone need no quoting, as they are special only before a quote: C:\a passes
  // unchanged.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t unit : argument) {
    if (unit == L'\\') {
      ++backslashes;
      continue;
    }
    // The run of backslashes is doubled and one more escapes the quote itself, so one backslash
    // before a quote comes out as three.
    if (unit == L'"')
      line.append(backslashes * 2 + 1, L'\\');
    else
      line.append(backslashes, L'\\');
    backslashes = 0;
    line += unit;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// Reads what is waiting on the pipe without blocking; false at its end.
bool drain_available(HANDLE pipe, LineSplitter& lines) {
  char buffer[65536];
  while (true) {
    DWORD available = 0;
    // Peeking comes first because ReadFile on an empty pipe would block. The peek fails once the
    // pipe is empty and its write ends are all closed.
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available == 0) return true;
    DWORD got = 0;
    const DWORD wanted = available < sizeof buffer ? available : static_cast<DWORD>(sizeof buffer);
    if (!ReadFile(pipe, buffer, wanted, &got, nullptr) || got == 0) return false;
    lines.add(buffer, got);
  }
}

}  // namespace

// Returns a failure only when the child could not be started; a non-zero exit code or a requested
// stop is reported in the outcome.
Result<ChildOutcome> run_child_process(const std::filesystem::path& program, std::span<const std::string> arguments,
                                       const ChildLineHandler& on_error_line, const ChildStopTest& stop) {
  const auto cannot_start = [&program](DWORD code) {
    return fail("could not start {}: {}", path_to_lossy_utf8(program), win::error_text(code));
  };
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE raw_out_read = nullptr;
  HANDLE raw_out_write = nullptr;
  if (!CreatePipe(&raw_out_read, &raw_out_write, &inherit, 0)) return cannot_start(GetLastError());
  Handle out_read(raw_out_read);
  Handle out_write(raw_out_write);
  HANDLE raw_err_read = nullptr;
  HANDLE raw_err_write = nullptr;
  if (!CreatePipe(&raw_err_read, &raw_err_write, &inherit, 0)) return cannot_start(GetLastError());
  Handle err_read(raw_err_read);
  Handle err_write(raw_err_write);
  // The pipes were created with both ends inheritable, but the read ends belong to this process
  // alone.
  SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);
  Handle input(
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
  if (input.get() == INVALID_HANDLE_VALUE) return cannot_start(GetLastError());

  // Only these three handles reach the child.
  HANDLE inherited[3] = {input.get(), out_write.get(), err_write.get()};
  // The first call only reports how many bytes the list needs, and is expected to fail.
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<unsigned char> list_bytes(list_size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &list_size)) return cannot_start(GetLastError());
  // The list keeps a pointer to the handle array rather than a copy, so the array has to outlive
  // CreateProcessW.
  const bool listed = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                sizeof inherited, nullptr, nullptr) != 0;

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = out_write.get();
  startup.StartupInfo.hStdError = err_write.get();
  if (listed) startup.lpAttributeList = attributes;

  std::wstring line;
  append_quoted(line, program.native());
  for (const std::string& argument : arguments) {
    line += L' ';
    append_quoted(line, win::utf8_to_utf16(argument));
  }
  PROCESS_INFORMATION process{};
  const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
  const std::wstring application = win::api_path(program);
  // CreateProcessW may write into the command line, hence the mutable buffer. Naming the
  // application separately keeps Windows from working out the program from that line.
  const BOOL started = CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                      &startup.StartupInfo, &process);
  // Saved at once, since the cleanup call below may change the last error.
  const DWORD start_error = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  if (!started) return cannot_start(start_error);
  Handle process_handle(process.hProcess);
  Handle thread_handle(process.hThread);
  // While this process holds a write end, the pipe never reports its end, and the reader thread
  // would wait forever.
  out_write.reset();
  err_write.reset();
  input.reset();

  ChildOutcome outcome;
  // Standard output on a helper thread, standard error here, so that the
  // line handler runs on the caller's thread.
  std::thread reader([&outcome, pipe = out_read.get()] {
    // Both pipes have to be drained while the child runs: a child blocked on a full pipe would
    // never exit.
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) outcome.output.append(buffer, got);
  });
  LineSplitter lines(on_error_line);
  bool err_open = true;
  while (true) {
    if (err_open) err_open = drain_available(err_read.get(), lines);
    // After a stop the test is not asked again, but the loop goes on, because TerminateProcess
    // returns before the process has ended.
    if (!outcome.stopped && (stop && stop())) {
      TerminateProcess(process_handle.get(), 1);
      outcome.stopped = true;
    }
    // The wait also paces the polling, so an idle loop looks at standard error and the stop test
    // about every 50 ms.
    if (WaitForSingleObject(process_handle.get(), 50) == WAIT_OBJECT_0) break;
  }
  // What the child wrote just before it ended.
  if (err_open) (void)drain_available(err_read.get(), lines);
  lines.finish();
  // The thread writes into the local outcome, so it has to end before the outcome is returned.
  reader.join();
  DWORD code = 0;
  GetExitCodeProcess(process_handle.get(), &code);
  outcome.exit_code = static_cast<int>(code);
  return outcome;
}

std::optional<std::filesystem::path> find_program_on_path(std::string_view name) {
  const auto path = environment_path("PATH");
  if (!path || name.empty()) return std::nullopt;
  std::filesystem::path file = path_from_utf8(name);
  // A bare name such as git becomes git.exe, while run.cmd is kept as it is.
  if (!file.has_extension()) file += L".exe";
  const std::wstring& folders = path->native();
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(L';', start);
    if (end == std::wstring::npos) end = folders.size();
    // Empty entries, as in "a;;b", are skipped.
    if (end > start) {
      std::wstring folder = folders.substr(start, end - start);
      // PATH entries may be quoted.
      if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
        folder = folder.substr(1, folder.size() - 2);
      const std::filesystem::path candidate = std::filesystem::path(folder) / file;
      const DWORD attributes = GetFileAttributesW(win::api_path(candidate).c_str());
      // The first folder in PATH order wins; a folder that bears the program's name does not
      // count.
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace ck
