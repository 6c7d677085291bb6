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

// Skips the test when a program it needs to make its archives is missing
// (as on systems without a POSIX shell).
#define CK_REQUIRE_TOOL(tool) \
  if (!::ck::test::have_tool(tool)) GTEST_SKIP() << (tool) << " is not installed"

// Runs a shell command; true when it exits with 0.
inline bool run_shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// Runs a Python 3 program from a script file that is removed afterwards.
inline bool run_python(const std::filesystem::path& script, const std::string& program) {
  write_file(script, program);
  const bool ran = run_shell("python3 " + shell_quote(script));
  std::filesystem::remove(script);
  return ran;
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
  std::string program = "import os, zipfile\n";
  program += "z = zipfile.ZipFile(os.fsdecode(" + python_bytes(archive.string()) + "), 'w', " +
             (deflated ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED") + ")\n";
  for (const auto& entry : entries) {
    program += "i = zipfile.ZipInfo('placeholder')\n";
    program += "i.filename = " + python_bytes(entry.name) + ".decode('utf-8', 'surrogateescape')\n";
    program += std::string("i.compress_type = ") + (deflated ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED") + "\n";
    if (entry.directory) program += "i.external_attr = 0o40775 << 16 | 0x10\n";
    program += "z.writestr(i, " + python_bytes(entry.data) + ")\n";
  }
  program += "z.close()\n";
  return run_python(archive.string() + ".py", program);
}

}  // namespace ck::test

namespace ck::test {

// How one program writes a world folder into an archive. `command` is run by
// the shell with {src} (the folder holding the world folder), {world} (the
// world folder's name), {zip} (the archive to write) and {script} (a file
// holding `script`, for Python writers) filled in. `world_folder_on_top`:
// the archive's paths start with the world folder's name, as the game's own
// world backups do.
struct ArchiveWriter {
  std::string name;
  std::string tool;
  std::string command;
  bool world_folder_on_top = false;
  std::string script;
};

inline std::vector<ArchiveWriter> archive_writers() {
  const std::string walk =
      "import os, sys, zipfile\n"
      "def files(root):\n"
      "    for folder, dirs, names in os.walk(root):\n"
      "        dirs.sort()\n"
      "        for d in dirs:\n"
      "            yield os.path.join(folder, d), True\n"
      "        for n in sorted(names):\n"
      "            yield os.path.join(folder, n), False\n"
      "os.chdir(sys.argv[1])\n";
  const std::string write_all =
      "for path, is_dir in files('.'):\n"
      "    name = os.path.relpath(path, '.') + ('/' if is_dir else '')\n"
      "    if is_dir:\n"
      "        z.writestr(zipfile.ZipInfo(name), b'')\n"
      "    else:\n"
      "        z.write(path, name)\n"
      "z.close()\n";
  return {
      {"InfoZipRecursive", "zip", "cd {src}/{world} && zip -q -r -X {zip} .", false},
      {"InfoZipWorldFolderOnTop", "zip", "cd {src} && zip -q -r {zip} {world}", true},
      {"InfoZipZip64", "zip", "cd {src}/{world} && zip -q -r -fz {zip} .", false},
      {"InfoZipStreamedDataDescriptors", "zip",
       "cd {src}/{world} && find . -mindepth 1 | sed 's|^[.]/||' | zip -q -@ - | cat > {zip}", false},
      {"PythonStored", "python3", "python3 {script} {src}/{world} {zip}", false,
       walk + "z = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_STORED)\n" + write_all},
      {"PythonDeflated", "python3", "python3 {script} {src}/{world} {zip}", false,
       walk + "z = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n" + write_all},
      {"PythonZip64", "python3", "python3 {script} {src}/{world} {zip}", false,
       walk + "zipfile.ZIP64_LIMIT = 0\n"
              "zipfile.ZIP_FILECOUNT_LIMIT = 0\n"
              "z = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
              "for path, is_dir in files('.'):\n"
              "    name = os.path.relpath(path, '.') + ('/' if is_dir else '')\n"
              "    with open(path, 'rb') if not is_dir else open(os.devnull, 'rb') as source:\n"
              "        with z.open(zipfile.ZipInfo(name), 'w', force_zip64=True) as target:\n"
              "            target.write(source.read())\n"
              "z.close()\n"},
      {"PythonStreamedDataDescriptors", "python3", "python3 {script} {src}/{world} - | cat > {zip}", false,
       walk + "z = zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED)\n" + write_all},
      {"SevenZip", "7z", "cd {src}/{world} && 7z a -tzip -bd -bso0 -bsp0 {zip} '*'", false},
      {"JavaWorldFolderOnTop", "jar", "jar --create --no-manifest --file {zip} -C {src} {world}", true},
  };
}

inline std::string fill_command(std::string command, const std::filesystem::path& src, const std::string& world,
                                const std::filesystem::path& zip, const std::filesystem::path& script) {
  const auto replace_all = [&](const std::string& key, const std::string& value) {
    for (std::size_t at = command.find(key); at != std::string::npos; at = command.find(key, at + value.size())) {
      command.replace(at, key.size(), value);
    }
  };
  replace_all("{src}", shell_quote(src));
  replace_all("{world}", shell_quote(world));
  replace_all("{zip}", shell_quote(zip));
  replace_all("{script}", shell_quote(script));
  return command;
}

// Writes the world folder `src`/`world` into `zip` with the writer's program.
inline bool make_archive(const ArchiveWriter& writer, const std::filesystem::path& src, const std::string& world,
                         const std::filesystem::path& zip) {
  const std::filesystem::path script = zip.string() + ".py";
  if (!writer.script.empty()) write_file(script, writer.script);
  const bool made = run_shell(fill_command(writer.command, src, world, zip, script));
  std::filesystem::remove(script);
  return made;
}

}  // namespace ck::test
