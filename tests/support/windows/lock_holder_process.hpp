// LockHolderProcess: runs lock_holder.exe (built beside the test programs,
// from tests/platform/windows/lock_holder_main.cpp)
// as a second Windows process, for tests of locks across processes.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace ck::test {

class LockHolderProcess {
 public:
  LockHolderProcess() = default;
  LockHolderProcess(const LockHolderProcess&) = delete;
  LockHolderProcess& operator=(const LockHolderProcess&) = delete;
  ~LockHolderProcess() { kill(); }

  // The helper's path: lock_holder.exe in the folder of this test program.
  static std::wstring helper_path() {
    std::wstring self(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    self.resize(length);
    return std::filesystem::path(self).parent_path() / L"lock_holder.exe";
  }

  // Exit code of `lock_holder try FILE`: 0 granted, 1 refused, 2 failure.
  static DWORD try_lock(const std::filesystem::path& file) {
    PROCESS_INFORMATION process{};
    if (!spawn(L"try", file, nullptr, nullptr, process)) return 3;
    WaitForSingleObject(process.hProcess, 30000);
    DWORD code = 3;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code;
  }

  // Starts `lock_holder hold FILE` and waits until it reports the lock taken.
  bool hold(const std::filesystem::path& file) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr;
    HANDLE child_out = nullptr;
    HANDLE our_out = nullptr;
    if (!CreatePipe(&child_in, &input_, &inherit, 0)) return false;
    if (!CreatePipe(&our_out, &child_out, &inherit, 0)) return false;
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(our_out, HANDLE_FLAG_INHERIT, 0);
    PROCESS_INFORMATION process{};
    const bool started = spawn(L"hold", file, child_in, child_out, process);
    CloseHandle(child_in);
    CloseHandle(child_out);
    if (!started) {
      CloseHandle(our_out);
      return false;
    }
    process_ = process.hProcess;
    CloseHandle(process.hThread);
    std::string reply;
    char c = 0;
    DWORD got = 0;
    while (reply.size() < 16 && ReadFile(our_out, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
      if (c != '\r') reply.push_back(c);  // the helper's stdout is in text mode
    }
    CloseHandle(our_out);
    return reply == "locked";
  }

  // Ends standard input: the holder exits on its own, releasing the lock.
  void release() {
    if (input_ != nullptr) CloseHandle(input_);
    input_ = nullptr;
    wait();
  }

  // Ends the holder abruptly, as when the game crashes or is killed.
  void kill() {
    if (process_ != nullptr) TerminateProcess(process_, 9);
    if (input_ != nullptr) CloseHandle(input_);
    input_ = nullptr;
    wait();
  }

 private:
  static bool spawn(const wchar_t* mode, const std::filesystem::path& file, HANDLE in, HANDLE out,
                    PROCESS_INFORMATION& process) {
    const std::wstring helper = helper_path();
    std::wstring command = L"\"" + helper + L"\" " + mode + L" \"" + file.native() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (in != nullptr) {
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = in;
      startup.hStdOutput = out;
      startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    return CreateProcessW(helper.c_str(), command.data(), nullptr, nullptr, in != nullptr, 0, nullptr, nullptr,
                          &startup, &process) != 0;
  }

  void wait() {
    if (process_ == nullptr) return;
    WaitForSingleObject(process_, 30000);
    CloseHandle(process_);
    process_ = nullptr;
  }

  HANDLE process_ = nullptr;
  HANDLE input_ = nullptr;
};

}  // namespace ck::test
