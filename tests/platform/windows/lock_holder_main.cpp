// lock_holder.exe: a second Windows process for the lock tests, written with
// plain Win32 calls so that it shares no code with what it tests.
//
//   lock_holder hold FILE   open FILE (created if missing) as the game does
//                           and lock it the way Java's FileChannel.tryLock()
//                           does on Windows (LockFileEx, exclusive, from byte
//                           0 over the largest range); print "locked" and
//                           wait until standard input ends, then exit.
//   lock_holder try FILE    try an exclusive lock on byte 0 without waiting;
//                           exit 0 when granted, 1 when refused with
//                           ERROR_LOCK_VIOLATION, 2 on any other failure.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const bool hold = std::wcscmp(argv[1], L"hold") == 0;
  const HANDLE file =
      CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  OVERLAPPED at{};
  if (!hold) {
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return 0;
    return GetLastError() == ERROR_LOCK_VIOLATION ? 1 : 2;
  }
  // The game writes a snowman before it locks.
  const char snowman[] = "\xe2\x98\x83";
  DWORD written = 0;
  WriteFile(file, snowman, 3, &written, nullptr);
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 0xFFFFFFFFu, 0x7FFFFFFFu, &at)) {
    return 2;
  }
  std::fputs("locked\n", stdout);
  std::fflush(stdout);
  char buffer[64];
  while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
  }
  return 0;
}
