/*
 * Reads archives written by Python, Info-ZIP and 7z and checks names, flags, order, contents and
 * error messages. The fixture lays out one source folder, and its helpers run a tool inside that
 * folder to produce out.zip beside it. ZipReader::open then parses the directory, and entries are
 * read by index, either streamed to a sink or whole. Damage to the directory has to show up on
 * opening, while faults in a single entry show up only when that entry is read. Writers whose tool
 * is not installed are passed over.
 */
#include "storage/zip_reader.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "storage/zip_format.hpp"
#include "tests/storage/zip_test_tools.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Writes archives of a folder with Python's zipfile: python3 make.py MODE OUT
// (run inside the folder). MODE: deflated, stored, zip64 (every ZIP64
// structure, by lowering the library's limits), stream (written to a pipe,
// so every entry has a data descriptor), many (70000 tiny entries), bzip2.
constexpr std::string_view kPythonWriter = R"(import os, sys, zipfile
mode, out = sys.argv[1], sys.argv[2]
if mode == 'many':
    with zipfile.ZipFile(out, 'w') as z:
        for i in range(70000):
            z.writestr('f%d' % i, b'%d' % i)
    sys.exit(0)
if mode == 'zip64':
    zipfile.ZIP64_LIMIT = 1
    zipfile.ZIP_FILECOUNT_LIMIT = 1
method = {'stored': zipfile.ZIP_STORED, 'bzip2': zipfile.ZIP_BZIP2}.get(mode, zipfile.ZIP_DEFLATED)
target = sys.stdout.buffer if mode == 'stream' else out
with zipfile.ZipFile(target, 'w', method) as z:
    for root, dirs, files in os.walk('.'):
        dirs.sort()
        for name in dirs + sorted(files):
            path = os.path.join(root, name)
            info = zipfile.ZipInfo.from_file(path, os.path.relpath(path, '.'))
            if info.is_dir():
                z.write(path, info.filename)
                continue
            info.compress_type = method
            with open(path, 'rb') as source, z.open(info, 'w', force_zip64=(mode == 'zip64')) as sink:
                sink.write(source.read())
)";

// The folder every writer archives.
std::map<std::string, Bytes> source_files() {
  // The big file has 1048699 bytes, so with pieces of at most 256 KiB it needs at least five. The
  // empty file and the non-ASCII names cover a zero-length entry and the UTF-8 flag.
  return {
      {"a.txt", test::to_bytes("hello\n")},
      {"empty", {}},
      {"sub/big.bin", test::sample_bytes(1024 * 1024 + 123, 11)},
      {"sub/deeper/note.txt", test::sample_bytes(3000, 12)},
      {"w\xc3\xb6rld/\xc3\xbc.dat", test::to_bytes("\xc3\xbc\n")},
  };
}

// Folder entries carry a trailing slash. The set lists what may appear, not what every writer has
// to record.
const std::set<std::string> kFolders = {"emptydir/", "sub/", "sub/deeper/", "w\xc3\xb6rld/"};

class ZipArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sources live under src, while the scripts and archives stay outside it, so no writer
    // packs its own script or output.
    for (const auto& [name, content] : source_files()) test::write_file(dir_ / ("src/" + name), content);
    fs::create_directories(dir_ / "src/emptydir");
    test::write_file(dir_ / "make.py", kPythonWriter);
  }

  // Runs `command` inside the source folder; it writes ../out.zip.
  fs::path make(const std::string& command) {
    // Both zip and 7z add to an archive that already exists, so entries of an earlier writer would
    // otherwise survive.
    fs::remove(dir_ / "out.zip");
    const std::string full = "cd '" + (dir_ / "src").string() + "' && " + command;
    // Does not end the test: the path is returned even after a failure, and opening the archive
    // then reports the problem.
    EXPECT_TRUE(test::run_quietly(full)) << full;
    return dir_ / "out.zip";
  }

  std::string python(const std::string& mode) {
    const std::string script = "python3 '" + (dir_ / "make.py").string() + "' " + mode;
    // Passing through cat makes standard output a real pipe. Redirected straight to a file it
    // would be seekable, and Python could go back and fill in the sizes instead of writing data
    // descriptors.
    return mode == "stream" ? script + " - | cat > ../out.zip" : script + " ../out.zip";
  }

  test::TempDir dir_;
};

TEST_F(ZipArchives, ReadsWhatOtherProgramsWroteByteForByte) {
  struct Writer {
    std::string name;
    std::string tool;
    std::string command;  // empty: Python in mode `python_mode`
    std::string python_mode;
    bool descriptors;  // the writer streams, so file entries carry data descriptors
    bool utf8_flag;    // the writer flags non-ASCII names as UTF-8
  };
  // Between them the writers cover both compression methods, ZIP64 on and off, and streamed
  // output. For Info-ZIP, -0 stores and -fz- turns ZIP64 off, which piped output would otherwise
  // use because sizes are not known in advance. The UTF-8 locale lets 7z take the non-ASCII names
  // as they are.
  const std::vector<Writer> writers = {
      {"python deflated", "python3", "", "deflated", false, true},
      {"python stored", "python3", "", "stored", false, true},
      {"python with every ZIP64 structure", "python3", "", "zip64", false, true},
      {"python to a pipe", "python3", "", "stream", true, true},
      {"Info-ZIP", "zip", "zip -qr ../out.zip .", "", false, false},
      {"Info-ZIP stored", "zip", "zip -qr0 ../out.zip .", "", false, false},
      {"Info-ZIP to a pipe", "zip", "zip -qr -fz- - . | cat > ../out.zip", "", true, false},
      {"Info-ZIP to a pipe, ZIP64", "zip", "zip -qr - . | cat > ../out.zip", "", true, false},
      {"7z", "7z", "LC_ALL=C.UTF-8 7z a -tzip ../out.zip . >/dev/null", "", false, true},
      {"7z stored", "7z", "LC_ALL=C.UTF-8 7z a -tzip -mx0 ../out.zip . >/dev/null", "", false, true},
  };
  const auto expected = source_files();
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.name);
    if (!test::have_tool(writer.tool)) {
      std::cout << "skipping " << writer.name << ": " << writer.tool << " is not installed\n";
      // Leaves out only this writer, so the others still run.
      continue;
    }
    const auto archive = make(writer.command.empty() ? python(writer.python_mode) : writer.command);
    auto reader = ZipReader::open(archive);
    ASSERT_TRUE(reader) << reader.error().message;

    std::size_t files = 0;
    std::set<std::string> folders;
    bool any_descriptor = false;
    for (std::size_t i = 0; i < reader->size(); ++i) {
      const ZipEntry& entry = reader->entries()[i];
      if (entry.is_directory) {
        EXPECT_TRUE(kFolders.contains(entry.name)) << "unexpected folder " << entry.name;
        folders.insert(entry.name);
        // Reading a folder entry succeeds and gives no bytes.
        const auto content = reader->read_entry_bytes(i);
        ASSERT_TRUE(content) << content.error().message;
        EXPECT_TRUE(content->empty());
        continue;
      }
      ++files;
      // Looks at file entries only, since folder entries have already continued the loop.
      any_descriptor = any_descriptor || entry.has_data_descriptor;
      const auto it = expected.find(entry.name);
      ASSERT_NE(it, expected.end()) << "unexpected entry " << entry.name;
      // Only the file below the non-ASCII folder may carry the flag. Plain ASCII names must stay
      // unflagged with every writer.
      EXPECT_EQ(entry.utf8, writer.utf8_flag && entry.name.starts_with("w\xc3\xb6")) << entry.name;

      // Stream in pieces, then read whole: both give the source bytes.
      Bytes streamed;
      std::size_t largest_piece = 0;
      const auto status = reader->read_entry(i, [&](std::span<const std::uint8_t> piece) {
        largest_piece = std::max(largest_piece, piece.size());
        streamed.insert(streamed.end(), piece.begin(), piece.end());
        return ok();
      });
      ASSERT_TRUE(status) << status.error().message;
      EXPECT_TRUE(streamed == it->second) << entry.name;
      // Bounds the memory a sink has to deal with: a piece holds at most 262144 bytes, even for
      // the file of more than 1 MiB.
      EXPECT_LE(largest_piece, 256u * 1024u);
      const auto whole = reader->read_entry_bytes(i);
      ASSERT_TRUE(whole) << whole.error().message;
      EXPECT_TRUE(*whole == it->second) << entry.name;
      // The lookup has to return this very index. Two entries of the same name could not both
      // pass, which makes the file count below meaningful.
      EXPECT_EQ(reader->find(entry.name), i);
    }
    EXPECT_EQ(files, expected.size());
    // Required because no file path implies this folder: a reader that dropped folder entries
    // would lose it unnoticed.
    EXPECT_TRUE(folders.contains("emptydir/"));
    EXPECT_EQ(any_descriptor, writer.descriptors);
    EXPECT_EQ(reader->find("no/such/entry"), std::nullopt);
  }
}

// The end record's entry count has 16 bits and stops at 65535, so the true count of 70000 has to
// come from the ZIP64 end record.
TEST_F(ZipArchives, ListsMoreThan65535EntriesInIndexOrder) {
  if (!test::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  auto reader = ZipReader::open(make(python("many")));
  ASSERT_TRUE(reader) << reader.error().message;
  ASSERT_EQ(reader->size(), 70000u);
  for (std::size_t i = 0; i < reader->size(); ++i) {
    // ASSERT stops at the first wrong name instead of reporting up to 70000 of them.
    ASSERT_EQ(reader->entries()[i].name, "f" + std::to_string(i));
  }
  const auto last = reader->find("f69999");
  ASSERT_EQ(last, 69999u);
  const auto content = reader->read_entry_bytes(*last);
  ASSERT_TRUE(content) << content.error().message;
  EXPECT_EQ(std::string(content->begin(), content->end()), "69999");
}

// The offset of an entry's data, from its local header.
std::size_t data_offset(const Bytes& archive, const ZipEntry& entry) {
  const std::size_t local = entry.local_header_offset;
  // The lengths of the name and the extra field are at 26 and 28, and are taken from the local
  // header because its extra field may differ from the central one. A header at 0 with an 8-byte
  // name and no extra field puts the data at 38.
  return local + 30 + zip::get16(archive.data() + local + 26) + zip::get16(archive.data() + local + 28);
}

TEST_F(ZipArchives, RefusesDamagedAndUnsupportedArchivesNamingArchiveAndEntry) {
  if (!test::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  // One archive with a stored and a Deflate entry to damage.
  test::write_file(dir_ / "pair.py",
                   "import zipfile\n"
                   "with zipfile.ZipFile('../pair.zip', 'w') as z:\n"
                   "    z.writestr('good.txt', b'fine' * 100, zipfile.ZIP_DEFLATED)\n"
                   "    z.writestr('stored.bin', bytes(range(256)) * 4, zipfile.ZIP_STORED)\n"
                   "    z.writestr('packed.bin', open('sub/big.bin', 'rb').read(), zipfile.ZIP_DEFLATED)\n");
  // Runs inside src because the script opens sub/big.bin by a relative path and writes its archive
  // one level up.
  ASSERT_TRUE(test::run_quietly("cd '" + (dir_ / "src").string() + "' && python3 ../pair.py"));
  const Bytes good = test::to_bytes(test::read_file(dir_ / "pair.zip"));
  auto original = ZipReader::open(dir_ / "pair.zip");
  ASSERT_TRUE(original) << original.error().message;
  const auto entries = original->entries();
  ASSERT_EQ(entries.size(), 3u);
  // The archive has no comment, so the end record is exactly the last 22 bytes.
  const std::size_t end_record = good.size() - 22;

  const std::string archive_name = (dir_ / "damaged.zip").string();
  const std::string prefix = "ZIP archive " + archive_name;
  struct Case {
    std::string name;
    std::function<void(Bytes&)> damage;
    std::string open_error;  // empty: opening succeeds
    std::size_t entry = 0;   // read after opening
    std::string read_error;  // whole message, or its start when it ends in '*'
  };
  // The entry numbers follow the order of writing: good.txt is 0, stored.bin is 1 and packed.bin
  // is 2. A flipped stored byte leaves a readable entry with a wrong CRC-32. In Deflate data the
  // same flip may break the stream itself, so only the start of that message is fixed. Cutting 30
  // bytes removes the whole end record and 8 bytes of the directory.
  const std::vector<Case> cases = {
      {"flipped byte in stored data", [&](Bytes& a) { a[data_offset(a, entries[1]) + 10] ^= 0x20; }, "", 1,
       prefix + ", entry stored.bin: CRC-32 mismatch"},
      {"flipped byte in Deflate data", [&](Bytes& a) { a[data_offset(a, entries[2]) + 5000] ^= 0x20; }, "", 2,
       prefix + ", entry packed.bin: *"},
      {"local header of another name", [&](Bytes& a) { a[entries[2].local_header_offset + 30] = 'X'; }, "", 2,
       prefix + ", entry packed.bin: local header names a different entry"},
      {"local header missing", [&](Bytes& a) { a[entries[2].local_header_offset] = 0; }, "", 2,
       prefix + ", entry packed.bin: local header is missing"},
      {"archive cut short", [](Bytes& a) { a.erase(a.end() - 30, a.end()); },
       prefix + ": not a ZIP archive (end of central directory not found)", 0, ""},
      {"directory runs past the end record",
       [&](Bytes& a) { zip::put32(a.data() + end_record + 12, zip::get32(a.data() + end_record + 12) + 1); },
       prefix + ": damaged central directory (it lies outside the archive)", 0, ""},
      {"fewer entries counted than present",
       [&](Bytes& a) {
         // The end record counts entries twice, for this disk and in total. Both drop from 3 to 2,
         // so they still agree with each other.
         zip::put16(a.data() + end_record + 8, 2);
         zip::put16(a.data() + end_record + 10, 2);
       },
       prefix + ": damaged central directory (it holds more than the 2 entries its end record counts)", 0, ""},
      {"central directory truncated",
       [&](Bytes& a) {
         const std::size_t size = zip::get32(a.data() + end_record + 12);
         const std::size_t offset = zip::get32(a.data() + end_record + 16);
         // Removes the second half of the directory and keeps the end record. With names of 8, 10
         // and 10 bytes the directory takes 54 + 56 + 56 = 166 bytes. Half is 83, so the first
         // entry fits and the second, ending at 110, does not.
         a.erase(a.begin() + static_cast<std::ptrdiff_t>(offset + size / 2),
                 a.begin() + static_cast<std::ptrdiff_t>(end_record));
         // The end record has moved forward, so it is located from the new size. Recording the
         // halved size keeps the directory inside the archive and leaves only its entries
         // truncated.
         zip::put32(a.data() + a.size() - 22 + 12, static_cast<std::uint32_t>(size / 2));
       },
       prefix + ": damaged central directory (*", 0, ""},
      {"method 12 recorded",
       [&](Bytes& a) {
         zip::put16(a.data() + entries[0].local_header_offset + 8, 12);
         const std::size_t offset = zip::get32(a.data() + end_record + 16);
         // The first entry's central header starts at the directory offset, and its method field
         // is 10 bytes in, against 8 in the local header.
         zip::put16(a.data() + offset + 10, 12);
       },
       "", 0, prefix + ", entry good.txt: compression method 12 is not supported (only stored and Deflate are)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = good;
    c.damage(bytes);
    test::write_file(dir_ / "damaged.zip", bytes);
    auto reader = ZipReader::open(dir_ / "damaged.zip");
    if (!c.open_error.empty()) {
      ASSERT_FALSE(reader);
      if (c.open_error.ends_with('*')) {
        EXPECT_TRUE(reader.error().message.starts_with(c.open_error.substr(0, c.open_error.size() - 1)))
            << reader.error().message;
      } else {
        EXPECT_EQ(reader.error().message, c.open_error);
      }
      // A refused archive gives no reader, so there is no entry to read.
      continue;
    }
    ASSERT_TRUE(reader) << reader.error().message;
    const auto content = reader->read_entry_bytes(c.entry);
    ASSERT_FALSE(content);
    if (c.read_error.ends_with('*')) {
      EXPECT_TRUE(content.error().message.starts_with(c.read_error.substr(0, c.read_error.size() - 1)))
          << content.error().message;
    } else {
      EXPECT_EQ(content.error().message, c.read_error);
    }
    // The undamaged entries still read.
    for (std::size_t i = 0; i < reader->size(); ++i) {
      // Passes over the damaged entry, and leaves the method 12 case out of this check altogether.
      if (i != c.entry && c.name != "method 12 recorded") EXPECT_TRUE(reader->read_entry_bytes(i)) << i;
    }
  }
}

// Opening has to succeed, since the directory itself is sound. The refusal comes when the entry is
// read and names both archive and entry.
TEST_F(ZipArchives, RefusesEntriesOfUnsupportedKinds) {
  struct Case {
    std::string name;
    std::string tool;
    std::string command;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"encrypted", "zip", "zip -q -P secret ../out.zip a.txt", "encrypted entries are not supported"},
      {"bzip2", "python3", python("bzip2"), "compression method 12 is not supported (only stored and Deflate are)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!test::have_tool(c.tool)) {
      std::cout << "skipping " << c.name << ": " << c.tool << " is not installed\n";
      continue;
    }
    const auto archive = make(c.command);
    auto reader = ZipReader::open(archive);
    ASSERT_TRUE(reader) << reader.error().message;
    const auto index = reader->find("a.txt");
    ASSERT_TRUE(index);
    // Shows that the refusal comes before any output, so a sink never receives encrypted or still
    // compressed bytes.
    bool sink_called = false;
    const auto status = reader->read_entry(*index, [&](std::span<const std::uint8_t>) {
      sink_called = true;
      return ok();
    });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "ZIP archive " + archive.string() + ", entry a.txt: " + c.detail);
    EXPECT_FALSE(sink_called);
  }
}

TEST_F(ZipArchives, ReportsMissingFilesIndexesAndSinkErrors) {
  const auto missing = ZipReader::open(dir_ / "absent.zip");
  ASSERT_FALSE(missing);
  // The system's own text follows the archive's name.
  const std::string missing_prefix = "ZIP archive " + (dir_ / "absent.zip").string() + ": ";
  EXPECT_TRUE(missing.error().message.starts_with(missing_prefix)) << missing.error().message;
  // Some text has to follow the prefix, but its wording depends on the system and is not compared.
  EXPECT_GT(missing.error().message.size(), missing_prefix.size());

  // The text has 40 bytes, more than the 22 of an end record, so the file is long enough and it is
  // the search for the signature that fails.
  test::write_file(dir_ / "not.zip", "this is not an archive at all, just text");
  const auto not_zip = ZipReader::open(dir_ / "not.zip");
  ASSERT_FALSE(not_zip);
  EXPECT_EQ(not_zip.error().message,
            "ZIP archive " + (dir_ / "not.zip").string() + ": not a ZIP archive (end of central directory not found)");

  // Placed after the checks that need no Python, so those run in any case.
  if (!test::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  auto reader = ZipReader::open(make(python("deflated")));
  ASSERT_TRUE(reader) << reader.error().message;
  // The size is the first index out of range. With five files and four folders the message reads
  // "there is no entry 9 (the archive has 9)".
  const auto beyond = reader->read_entry_bytes(reader->size());
  ASSERT_FALSE(beyond);
  EXPECT_TRUE(beyond.error().message.ends_with(": there is no entry " + std::to_string(reader->size()) +
                                               " (the archive has " + std::to_string(reader->size()) + ")"));
  const auto big = reader->find("sub/big.bin");
  ASSERT_TRUE(big);
  const auto stopped = reader->read_entry(*big, [](std::span<const std::uint8_t>) { return fail("disk full"); });
  ASSERT_FALSE(stopped);
  // The sink's own error comes back unchanged, without archive or entry in front, so a caller can
  // tell it from a fault in the archive.
  EXPECT_EQ(stopped.error().message, "disk full");
}

}  // namespace
}  // namespace ck
