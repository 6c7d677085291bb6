/*
 * Builds single-entry ZIP archives from byte chunks and checks them from three sides. They are
 * read back by the project's own reader, compared field by field with the fixed layout, and handed
 * to unzip and Python where these are installed. Archives written by Python then go through the
 * reader, and finally a good archive is damaged in one place at a time to pin down the error
 * message. The offsets used throughout rest on an entry named "data" with no extra fields or
 * comments, so a layout change moves them all.
 */
#include "storage/zip_object.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "storage/zip_format.hpp"
#include "tests/storage/zip_test_tools.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A failure is recorded with EXPECT, since ASSERT cannot return from a function that yields a
// value. The caller then goes on with an empty archive.
Bytes build(const Bytes& data) {
  auto archive = build_object_archive(data);
  EXPECT_TRUE(archive) << archive.error().message;
  return archive ? *archive : Bytes{};
}

Bytes file_bytes(const std::filesystem::path& path) {
  return test::to_bytes(test::read_file(path));
}

TEST(ObjectArchive, RoundTripsChunksOfEverySize) {
  // Covers no data, a single byte, exactly Deflate's 32 KiB window, and sixteen such windows.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{32768}, std::size_t{524288}}) {
    const Bytes data = test::sample_bytes(size, static_cast<std::uint32_t>(size));
    const auto content = read_object_archive_bytes(build(data));
    ASSERT_TRUE(content) << size << ": " << content.error().message;
    // Compared inside EXPECT_TRUE so that a mismatch does not print the contents of both buffers.
    EXPECT_TRUE(*content == data) << size;
  }
}

TEST(ObjectArchive, HasExactlyTheFixedFields) {
  const Bytes archive = build(test::sample_bytes(5000, 2));
  const std::uint8_t* p = archive.data();
  const std::uint32_t csize = zip::get32(p + 18);
  // The parts are the local header (30) and its name (4), the compressed data, the central header
  // (46) and its name (4), and the end record (22). An exact sum rules out a data descriptor,
  // padding or extra fields, and fixes where the later pointers land.
  ASSERT_EQ(archive.size(), 30 + 4 + csize + 46 + 4 + 22);
  // Local header: Deflate, no flags, 1980-01-01 00:00:00, no extra field.
  EXPECT_EQ(zip::get32(p), zip::kLocalHeaderSignature);
  EXPECT_EQ(zip::get16(p + 6), 0);
  EXPECT_EQ(zip::get16(p + 8), zip::kMethodDeflate);
  EXPECT_EQ(zip::get16(p + 10), 0);
  // A DOS date packs the year since 1980 above bit 9, the month from bit 5 and the day below, so
  // 0x0021 is year 0, month 1, day 1.
  EXPECT_EQ(zip::get16(p + 12), 0x0021);
  EXPECT_EQ(zip::get32(p + 22), 5000u);
  EXPECT_EQ(zip::get16(p + 28), 0);
  EXPECT_EQ(std::string(p + 30, p + 34), "data");
  // Central header: made by MS-DOS, no attributes, no extra, no comment.
  const std::uint8_t* c = p + 34 + csize;
  EXPECT_EQ(zip::get32(c), zip::kCentralHeaderSignature);
  // The high byte of the "version made by" field names the host system, and 0 stands for MS-DOS. A
  // different value would change how readers interpret the external attributes.
  EXPECT_EQ(c[5], 0) << "host system must be MS-DOS";
  EXPECT_EQ(zip::get16(c + 8), 0);
  EXPECT_EQ(zip::get32(c + 16), zip::get32(p + 14)) << "CRC-32 differs between headers";
  EXPECT_EQ(zip::get16(c + 30), 0);
  EXPECT_EQ(zip::get16(c + 32), 0);
  EXPECT_EQ(zip::get16(c + 36), 0);
  EXPECT_EQ(zip::get32(c + 38), 0u);
  // End record: one entry, no comment.
  const std::uint8_t* e = archive.data() + archive.size() - 22;
  EXPECT_EQ(zip::get32(e), zip::kEndOfCentralSignature);
  EXPECT_EQ(zip::get16(e + 10), 1);
  // The central directory begins right after the 30-byte header, the 4-byte name and the
  // compressed data.
  EXPECT_EQ(zip::get32(e + 16), 34 + csize);
  EXPECT_EQ(zip::get16(e + 20), 0);
}

TEST(ObjectArchive, OtherReadersAcceptOurArchives) {
  test::TempDir dir;
  const Bytes data = test::sample_bytes(200 * 1024, 4);
  test::write_file(dir / "object.zip", build(data));
  test::write_file(dir / "expected.bin", data);
  // An entry without content is still a complete archive, and unzip has to accept it as well.
  test::write_file(dir / "empty.zip", build({}));
  const std::string object = (dir / "object.zip").string();
  const std::string expected = (dir / "expected.bin").string();
  const std::string empty = (dir / "empty.zip").string();

  if (test::have_tool("unzip")) {
    EXPECT_TRUE(test::run_quietly("unzip -t '" + object + "'"));
    EXPECT_TRUE(test::run_quietly("unzip -t '" + empty + "'"));
  }
  if (test::have_tool("python3")) {
    // A failed assert ends Python with a nonzero status, which fails the command. The pattern [i]
    // also fails unless there is exactly one entry.
    const std::string check =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "[i] = z.infolist()\n"
        "assert i.filename == 'data' and i.compress_type == zipfile.ZIP_DEFLATED\n"
        "assert i.date_time == (1980, 1, 1, 0, 0, 0) and i.create_system == 0\n"
        "assert i.external_attr == 0 and i.extra == b'' and z.comment == b''\n"
        "assert z.read('data') == open(sys.argv[2], 'rb').read()\n";
    test::write_file(dir / "check.py", check);
    EXPECT_TRUE(test::run_quietly("python3 '" + (dir / "check.py").string() + "' '" + object + "' '" + expected + "'"));
  }
  // Skipping comes last, so the test counts as run when at least one of the two tools could check
  // the archives.
  if (!test::have_tool("unzip") && !test::have_tool("python3")) GTEST_SKIP() << "neither unzip nor python3 installed";
}

TEST(ObjectArchive, ReadsTheDataEntryOfArchivesOtherProgramsWrote) {
  if (!test::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  test::TempDir dir;
  const Bytes data = test::sample_bytes(40000, 8);
  test::write_file(dir / "data.bin", data);
  struct Case {
    std::string name;
    std::string python;  // writes archive z from bytes d
  };
  // Each snippet is pasted behind a four-space indent inside the with block, so it has to stay on
  // one line with semicolons. The cases make the reader find the entry by name, not position,
  // accept ZIP64 fields on a small entry, and search backwards for an end record that a 9-byte
  // comment pushes away from the last 22 bytes.
  const std::vector<Case> cases = {
      {"deflated", "z.writestr('data', d, zipfile.ZIP_DEFLATED)"},
      {"stored", "z.writestr('data', d, zipfile.ZIP_STORED)"},
      {"data among others", "z.writestr('a', b'x'); z.writestr('data', d, zipfile.ZIP_DEFLATED); z.writestr('b', b'')"},
      {"forced ZIP64",
       "i = zipfile.ZipInfo('data'); i.compress_type = zipfile.ZIP_DEFLATED; "
       "f = z.open(i, 'w', force_zip64=True); f.write(d); f.close()"},
      {"with comment", "z.writestr('data', d, zipfile.ZIP_DEFLATED); z.comment = b'a comment'"},
  };
  for (const auto& c : cases) {
    const auto archive = dir / "archive.zip";
    test::write_file(dir / "make.py",
                     "import sys, zipfile\nd = open(sys.argv[2], 'rb').read()\n"
                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n    " +
                         c.python + "\n");
    // Runs inside the temporary folder so that the short file names resolve. Every case overwrites
    // the same archive.
    ASSERT_TRUE(test::run_quietly("cd '" + dir.path().string() + "' && python3 make.py archive.zip data.bin"))
        << c.name;
    const auto content = read_object_archive_bytes(file_bytes(archive));
    ASSERT_TRUE(content) << c.name << ": " << content.error().message;
    EXPECT_TRUE(*content == data) << c.name;
  }
}

// Patches the 16-bit field at `offset` of both the local and central header.
void patch_both16(Bytes& archive, std::size_t local_offset, std::size_t central_offset, std::uint16_t value) {
  // Counts back from the end: 22 bytes of end record, then 50 for the central header with its
  // 4-byte name. This holds only for archives from build().
  const std::size_t central = archive.size() - 22 - 50;
  zip::put16(archive.data() + local_offset, value);
  zip::put16(archive.data() + central + central_offset, value);
}

TEST(ObjectArchive, RefusesDamagedArchivesWithClearMessages) {
  const Bytes data = test::sample_bytes(30000, 6);
  const Bytes good = build(data);
  const std::size_t central = good.size() - 22 - 50;
  struct Case {
    std::string name;
    std::function<void(Bytes&)> damage;
    std::string message;  // expected whole message, or its start when it ends in '*'
  };
  // Data starts at byte 34, so the first case hits compressed byte 100. The size cases record
  // 30001 or 29999 for 30000 bytes, ending too early or with data left over. A directory size of
  // 49 is one short of the 50 bytes its entry takes. The absurd size stays below 0xffffffff, which
  // would mark a ZIP64 value. Flags and method are patched in both headers, so the two still
  // agree.
  const std::vector<Case> cases = {
      {"flipped data byte", [](Bytes& a) { a[34 + 100] ^= 0x01; }, "ZIP archive name, entry data: *"},
      {"recorded CRC-32 changed",
       [&](Bytes& a) { zip::put32(a.data() + central + 16, zip::get32(a.data() + central + 16) ^ 1); },
       "ZIP archive name, entry data: CRC-32 mismatch"},
      {"recorded one byte too many",
       [&](Bytes& a) { zip::put32(a.data() + central + 24, static_cast<std::uint32_t>(data.size() + 1)); },
       "ZIP archive name, entry data: content has 30000 bytes, 30001 recorded"},
      {"recorded one byte too few",
       [&](Bytes& a) { zip::put32(a.data() + central + 24, static_cast<std::uint32_t>(data.size() - 1)); },
       "ZIP archive name, entry data: Deflate stream holds more data than recorded"},
      {"entry renamed",
       [&](Bytes& a) {
         // Both names change together, so the headers agree and the lookup itself fails. Changing
         // only the local name gives the different message expected further down.
         a[central + 46] = 'D';
         a[30] = 'D';
       },
       "file not found"},
      {"method 12", [](Bytes& a) { patch_both16(a, 8, 10, 12); },
       "ZIP archive name, entry data: compression method 12 is not supported (only stored and Deflate are)"},
      {"encrypted flag", [](Bytes& a) { patch_both16(a, 6, 8, 1); },
       "ZIP archive name, entry data: encrypted entries are not supported"},
      {"local name differs", [](Bytes& a) { a[31] = 'X'; },
       "ZIP archive name, entry data: local header names a different entry"},
      {"end record cut off", [](Bytes& a) { a.resize(a.size() - 5); },
       "ZIP archive name: not a ZIP archive (end of central directory not found)"},
      {"central directory truncated", [&](Bytes& a) { zip::put32(a.data() + a.size() - 22 + 12, 49); },
       "ZIP archive name: damaged central directory (entry 0 runs past its end)"},
      {"central directory outside", [&](Bytes& a) { zip::put32(a.data() + a.size() - 22 + 16, 0x7fffffff); },
       "ZIP archive name: damaged central directory (it lies outside the archive)"},
      {"absurd recorded size", [&](Bytes& a) { zip::put32(a.data() + central + 24, 0xfffffff0u); },
       "ZIP archive name, entry data: recorded size *"},
  };
  for (const auto& c : cases) {
    // Each case damages a fresh copy, so the faults do not add up.
    Bytes archive = good;
    c.damage(archive);
    const auto content = read_object_archive_bytes(archive, "name");
    ASSERT_FALSE(content) << c.name;
    if (c.message.ends_with('*')) {
      // Only the part before the star is compared, for messages whose ending depends on the exact
      // bytes or limits.
      EXPECT_TRUE(content.error().message.starts_with(c.message.substr(0, c.message.size() - 1)))
          << c.name << ": " << content.error().message;
    } else {
      EXPECT_EQ(content.error().message, c.message) << c.name;
    }
  }
}

}  // namespace
}  // namespace ck
