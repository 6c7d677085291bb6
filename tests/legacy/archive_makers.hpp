// Test helpers that make ZIP archives with other programs (Info-ZIP, Python's
// zipfile, 7-Zip, the JDK's jar), so that the reader is tested against what
// those programs really write, and hand-made archives with arbitrary entry
// names for the refusal cases.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace ck::test {

inline std::string shell_quote(const std::filesystem::path& path) {
  std::string quoted = "'";
  for (const char c : path.string()) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

inline bool have_tool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; true when it exits with 0.
inline bool run_shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Runs a Python 3 program written to a file beside the archive.
inline bool run_python(const std::filesystem::path& work_folder, const std::string& program) {
  const auto script = work_folder / "make_archive.py";
  write_file(script, program);
  return run_shell("python3 " + shell_quote(script));
}

struct RawEntry {
  std::string name;  // written as these exact bytes (UTF-8 flagged when not ASCII)
  std::string data;
  bool directory = false;
};

// A Python bytes literal for arbitrary bytes.
inline std::string python_bytes(const std::string& bytes) {
  std::string literal = "b'";
  char buffer[8];
  for (const char c : bytes) {
    std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned char>(c));
    literal += buffer;
  }
  return literal + "'";
}

// Writes an archive whose entries carry exactly the given names, including
// names that Python's own helpers would refuse or rewrite.
inline bool write_raw_zip(const std::filesystem::path& archive, const std::vector<RawEntry>& entries,
                          bool deflated = true) {
  std::string program = "import zipfile\n";
  program += "z = zipfile.ZipFile(" + python_bytes(archive.string()) + ", 'w', " +
             (deflated ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED") + ")\n";
  for (const auto& entry : entries) {
    program += "i = zipfile.ZipInfo('placeholder')\n";
    program += "i.filename = " + python_bytes(entry.name) + ".decode('utf-8', 'surrogateescape')\n";
    program += std::string("i.compress_type = ") + (deflated ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED") + "\n";
    if (entry.directory) program += "i.external_attr = 0o40775 << 16 | 0x10\n";
    program += "z.writestr(i, " + python_bytes(entry.data) + ")\n";
  }
  program += "z.close()\n";
  return run_python(archive.parent_path(), program);
}

}  // namespace ck::test
