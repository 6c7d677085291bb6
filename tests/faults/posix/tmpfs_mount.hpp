// A small tmpfs mounted on a folder for the length of a test, to run
// operations against a disk that really fills up. Mounting needs root (CI
// runs as root); where the system refuses, the test is skipped with the reason.
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/file.hpp"

namespace ck::test {

class TmpfsMount {
 public:
  // `options` as for mount(8): "size=1m", "size=4m,nr_inodes=64".
  TmpfsMount(std::filesystem::path folder, const std::string& options) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      refusal_ = std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  [[nodiscard]] bool mounted() const { return mounted_; }

  // Makes the mounted disk read-only (a write-protected card, a disk the
  // system remounted after errors); true when it is.
  bool make_read_only() const {
    return mounted_ && ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  [[nodiscard]] const std::string& refusal() const { return refusal_; }
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

  // Writes `name` until the disk is full but for `leave` bytes or so.
  void fill(const std::string& name, std::uint64_t leave = 0) const {
    const std::filesystem::path filler = folder_ / name;
    auto file = File::open(filler, File::Mode::CreateTruncate);
    ASSERT_TRUE(file);
    std::vector<std::uint8_t> block(4096, 0x5a);
    while (std::filesystem::space(folder_).available > leave + block.size()) {
      if (!file->write_all(block)) break;
    }
    (void)file->close();
  }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string refusal_;
};

#define CK_MOUNT_OR_SKIP(mount) \
  if (!(mount).mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << (mount).refusal()

}  // namespace ck::test
