// Test helpers that make ZIP archives with other programs (Info-ZIP, Python's
// zipfile, 7-Zip, the JDK's jar), so that the reader is tested against what
// those programs really write, and hand-made archives with arbitrary entry
// names for the refusal cases.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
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

// Writes an archive with Python's zipfile whose entries carry exactly the
// given names, including names that Python's own helpers would refuse or
// rewrite.
inline bool write_raw_zip_with_python(const std::filesystem::path& archive, const std::vector<RawEntry>& entries,
                                      bool deflated) {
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

// The same archive written here, byte by byte, for systems without Python
// (the Windows test run): local headers, central directory and end record,
// stored or raw Deflate, dated 1980-01-01.
inline bool write_raw_zip_natively(const std::filesystem::path& archive, const std::vector<RawEntry>& entries,
                                   bool deflated) {
  std::string out;
  std::string directory;
  const auto put16 = [](std::string& to, unsigned value) {
    to.push_back(static_cast<char>(value & 0xff));
    to.push_back(static_cast<char>((value >> 8) & 0xff));
  };
  const auto put32 = [&](std::string& to, unsigned long value) {
    put16(to, static_cast<unsigned>(value & 0xffff));
    put16(to, static_cast<unsigned>((value >> 16) & 0xffff));
  };
  for (const auto& entry : entries) {
    const auto* bytes = reinterpret_cast<const Bytef*>(entry.data.data());
    const unsigned long crc = crc32(0L, bytes, static_cast<uInt>(entry.data.size()));
    std::string stored = entry.data;
    const bool compress = deflated && !entry.directory;
    if (compress) {
      z_stream stream{};
      if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
      stored.assign(deflateBound(&stream, static_cast<uLong>(entry.data.size())), '\0');
      stream.next_in = const_cast<Bytef*>(bytes);
      stream.avail_in = static_cast<uInt>(entry.data.size());
      stream.next_out = reinterpret_cast<Bytef*>(stored.data());
      stream.avail_out = static_cast<uInt>(stored.size());
      const int finished = deflate(&stream, Z_FINISH);
      stored.resize(stream.total_out);
      deflateEnd(&stream);
      if (finished != Z_STREAM_END) return false;
    }
    const bool ascii =
        std::all_of(entry.name.begin(), entry.name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const unsigned flags = ascii ? 0 : 0x800;
    const unsigned long offset = out.size();
    const auto common = [&](std::string& to) {
      put16(to, 20);  // version needed
      put16(to, flags);
      put16(to, compress ? 8 : 0);
      put16(to, 0);     // time
      put16(to, 0x21);  // date: 1980-01-01
      put32(to, crc);
      put32(to, stored.size());
      put32(to, entry.data.size());
      put16(to, static_cast<unsigned>(entry.name.size()));
      put16(to, 0);  // extra field
    };
    put32(out, 0x04034b50);
    common(out);
    out += entry.name;
    out += stored;
    put32(directory, 0x02014b50);
    put16(directory, 20);  // made by
    common(directory);
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, entry.directory ? 0x10 : 0);
    put32(directory, offset);
    directory += entry.name;
  }
  const unsigned long directory_offset = out.size();
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<unsigned>(entries.size()));
  put16(out, static_cast<unsigned>(entries.size()));
  put32(out, directory.size());
  put32(out, directory_offset);
  put16(out, 0);
  write_file(archive, out);
  return true;
}

// Python's zipfile where it is installed, as an independent writer; this
// file's own writer elsewhere.
inline bool write_raw_zip(const std::filesystem::path& archive, const std::vector<RawEntry>& entries,
                          bool deflated = true) {
  static const bool python = have_tool("python3");
  return python ? write_raw_zip_with_python(archive, entries, deflated)
                : write_raw_zip_natively(archive, entries, deflated);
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
