// A program that crashes on purpose. The suite runs it and expects it to fail,
// so that a test runner (or an emulator) that reports a crash as success is
// caught before it can hide a real crash.
#include <cstdio>

int main() {
  volatile int* nowhere = nullptr;
  std::printf("about to crash\n");
  *nowhere = 1;
  return 0;
}
