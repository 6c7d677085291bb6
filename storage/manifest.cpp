/*
 * Turns snapshot manifests into JSON and back, and refuses records that break the format's rules.
 * Reading runs the text through a streaming handler that fills the records as values arrive and
 * stops at the first problem; the finished record then passes validation before a caller sees it.
 * Writing validates first, builds the bytes in memory, puts them under a temporary name and only
 * then renames them over the final one. Ordering restore points takes a cheaper route: a second,
 * much smaller handler looks at the first bytes alone and checks nothing else.
 */
#include "storage/manifest.hpp"

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "base/civil_time.hpp"
#include "base/hex.hpp"
#include "base/json_error.hpp"
#include "base/utf8.hpp"
#include "platform/durable.hpp"
#include "platform/file.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"
#include "storage/safe_path.hpp"
#include "storage/store_layout.hpp"

namespace ck {
namespace {

// Shared by all per-file checks of validate_manifest, so a malformed digest or chunk lengths that
// do not add up are reported with this text too.
constexpr std::string_view kUnsafePath = "backup manifest contains an unsafe or duplicate file path";
constexpr std::string_view kUnsupported = "unsupported Cairnkeep snapshot format";
constexpr std::string_view kDocument = "backup manifest";

// ---------------------------------------------------------------------------
// Reading: a SAX handler that builds the records directly and reports the
// first problem in document order, so that a duplicate key is caught in
// every object (the DOM parser would silently keep the last value).

enum class Record { Manifest, File, Chunk, Ignored };

// The fields of all three records; each record accepts its own subset.
enum class Field : unsigned {
  Format,
  Version,
  StoreScope,
  Files,
  Path,
  Length,
  Sha256,
  Chunks,
  Origin,
  Created,
  Unknown,
};

// One bit per field for Frame::seen, so the enumerators must stay fewer than the bits of an
// unsigned. Format, Version and Files are 0, 1 and 3, so an object that gave just those three has
// seen == 1 + 2 + 8 == 11.
constexpr unsigned bit(Field field) {
  return 1u << static_cast<unsigned>(field);
}

std::string_view field_name(Field field) {
  switch (field) {
    case Field::Format:
      return "format";
    case Field::Version:
      return "version";
    case Field::StoreScope:
      return "store_scope";
    case Field::Files:
      return "files";
    case Field::Path:
      return "path";
    case Field::Length:
      return "length";
    case Field::Sha256:
      return "sha256";
    case Field::Chunks:
      return "chunks";
    case Field::Origin:
      return "origin";
    case Field::Created:
      return "created";
    case Field::Unknown:
      break;
  }
  return "";
}

// A key only counts in the record it belongs to: "length" is known in a file or a chunk but
// Unknown at the top level, and inside an ignored object every key is Unknown. That is what keeps
// a nested "created" or "path" under an unknown key from reaching the records.
Field field_of(Record record, std::string_view key) {
  switch (record) {
    case Record::Manifest:
      if (key == "format") return Field::Format;
      if (key == "version") return Field::Version;
      if (key == "store_scope") return Field::StoreScope;
      if (key == "files") return Field::Files;
      if (key == "origin") return Field::Origin;
      if (key == "created") return Field::Created;
      break;
    case Record::File:
      if (key == "path") return Field::Path;
      if (key == "length") return Field::Length;
      if (key == "sha256") return Field::Sha256;
      if (key == "chunks") return Field::Chunks;
      break;
    case Record::Chunk:
      if (key == "length") return Field::Length;
      if (key == "sha256") return Field::Sha256;
      break;
    case Record::Ignored:
      break;
  }
  return Field::Unknown;
}

// Required fields of each record, in record order (the first missing one is reported).
std::span<const Field> required_fields(Record record) {
  // StoreScope, Origin and Created are left out because they are optional; end_object supplies the
  // default scope.
  static constexpr std::array<Field, 3> kManifest{Field::Format, Field::Version, Field::Files};
  static constexpr std::array<Field, 4> kFile{Field::Path, Field::Length, Field::Sha256, Field::Chunks};
  static constexpr std::array<Field, 2> kChunk{Field::Length, Field::Sha256};
  switch (record) {
    case Record::Manifest:
      return kManifest;
    case Record::File:
      return kFile;
    case Record::Chunk:
      return kChunk;
    case Record::Ignored:
      break;
  }
  return {};
}

// What the next value of the document must be.
enum class Slot {
  ManifestObject,
  FilesArray,
  FileObject,
  ChunksArray,
  ChunkObject,
  Text,      // format, store_scope, path, sha256
  Unsigned,  // version, length
  Ignored,   // anything: the value of an unknown key
};

// The parser calls one method per token, and returning false stops it. Before storing anything, a
// method asks current_slot() what the innermost open frame expects, and afterwards value_done()
// marks that value as consumed. One reader serves one document, since the frames, records and
// error are not reset.
class ManifestReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit ManifestReader(std::string_view text) : text_(text) {}

  // Call once, after the parse has ended, because it moves the manifest out. Both conditions
  // matter: an error may be recorded, or the parser may stop without one, and then the generic
  // text is used.
  [[nodiscard]] Result<SnapshotManifest> finish(bool parsed) {
    if (!parsed || !error_.empty()) return fail(error_.empty() ? std::string("invalid snapshot manifest") : error_);
    return std::move(manifest_);
  }

  bool null() override { return scalar("null"); }
  bool boolean(bool) override { return scalar("a boolean"); }
  // The parser reports non-negative integers through number_unsigned, so just those written with a
  // minus sign arrive here.
  bool number_integer(number_integer_t) override { return scalar("a negative integer"); }
  // An integer too large for 64 bits also arrives here, because the parser falls back to floating
  // point: 18446744073709551616 is rejected rather than wrapped to 0.
  bool number_float(number_float_t, const string_t&) override { return scalar("a number that is not an integer"); }
  bool binary(binary_t&) override { return scalar("binary data"); }

  bool number_unsigned(number_unsigned_t value) override {
    const Slot slot = current_slot();
    if (slot == Slot::Ignored) return value_done();
    if (slot != Slot::Unsigned) return type_error("an unsigned integer");
    switch (top().field) {
      case Field::Version:
        manifest_.version = value;
        break;
      case Field::Length:
        // Files and chunks share the Length field, so the enclosing record decides which one
        // receives the value.
        if (top().record == Record::File) {
          file_.length = value;
        } else {
          chunk_.length = value;
        }
        break;
      default:
        break;
    }
    return value_done();
  }

  bool string(string_t& value) override {
    const Slot slot = current_slot();
    if (slot == Slot::Ignored) {
      // Created has the Ignored slot, so a value of another type is skipped instead of failing the
      // parse. The array test is needed because elements of an ignored array have the same slot.
      if (!frames_.empty() && !frames_.back().is_array && frames_.back().field == Field::Created) {
        manifest_.created = parse_utc_timestamp(value);
      }
      return value_done();
    }
    if (slot != Slot::Text) return type_error("a string");
    switch (top().field) {
      case Field::Format:
        manifest_.format = std::move(value);
        break;
      case Field::StoreScope:
        manifest_.store_scope = std::move(value);
        break;
      case Field::Origin:
        manifest_.origin = std::move(value);
        break;
      case Field::Path:
        file_.path = std::move(value);
        break;
      case Field::Sha256:
        if (top().record == Record::File) {
          file_.sha256 = std::move(value);
        } else {
          chunk_.sha256 = std::move(value);
        }
        break;
      default:
        break;
    }
    return value_done();
  }

  bool start_object(std::size_t) override {
    const Slot slot = current_slot();
    Record record = Record::Ignored;
    switch (slot) {
      case Slot::ManifestObject:
        record = Record::Manifest;
        break;
      case Slot::FileObject:
        record = Record::File;
        // Starts from a fresh record, since the previous one was moved from when its object ended.
        // The same holds for chunk_ below.
        file_ = SnapshotFile{};
        break;
      case Slot::ChunkObject:
        record = Record::Chunk;
        chunk_ = SnapshotChunk{};
        break;
      case Slot::Ignored:
        break;
      default:
        return type_error("an object");
    }
    frames_.push_back(make_frame(false, record));
    return true;
  }

  // Catches duplicates at every depth, ignored objects included. Known fields are tracked by bit,
  // other keys by text in a set that is created at the object's first unknown key. Keys arrive
  // with their escapes decoded, so two spellings of one key still count as duplicates.
  bool key(string_t& key) override {
    Frame& frame = top();
    frame.field = field_of(frame.record, key);
    if (frame.field == Field::Unknown) {
      if (!frame.unknown_keys) frame.unknown_keys = std::make_unique<std::unordered_set<std::string>>();
      if (!frame.unknown_keys->insert(key).second) return fail_with(duplicate_field(key));
      return true;
    }
    if ((frame.seen & bit(frame.field)) != 0) return fail_with(duplicate_field(key));
    frame.seen |= bit(frame.field);
    return true;
  }

  bool end_object() override {
    const Frame& frame = top();
    // Missing fields can only be known once the object closes. For an ignored object the list is
    // empty and the loop passes.
    for (const Field field : required_fields(frame.record)) {
      if ((frame.seen & bit(field)) == 0) return fail_with(fmt::format("missing field `{}`", field_name(field)));
    }
    // Copied out because the pop below destroys the frame that `frame` refers to.
    const Record record = frame.record;
    // The record's own default is "shared", so an absent scope must be set to "local" explicitly.
    // A version 3 manifest without a scope therefore fails validation, as that version accepts
    // only "shared".
    if (record == Record::Manifest && (frame.seen & bit(Field::StoreScope)) == 0) {
      manifest_.store_scope = std::string(kScopeLocal);
    }
    frames_.pop_back();
    // Chunks close before the file that holds them, so file_ already has all its chunks, in
    // document order, when it is moved into the manifest.
    if (record == Record::File) manifest_.files.push_back(std::move(file_));
    if (record == Record::Chunk) file_.chunks.push_back(std::move(chunk_));
    return value_done();
  }

  bool start_array(std::size_t) override {
    const Slot slot = current_slot();
    Record element = Record::Ignored;
    switch (slot) {
      case Slot::FilesArray:
        element = Record::File;
        break;
      case Slot::ChunksArray:
        element = Record::Chunk;
        break;
      case Slot::Ignored:
        break;
      default:
        return type_error("an array");
    }
    frames_.push_back(make_frame(true, element));
    return true;
  }

  bool end_array() override {
    // The array's own frame goes first, so that value_done() clears the key of the object holding
    // the array.
    frames_.pop_back();
    return value_done();
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    // `position` refers to the text given to the constructor, from which the message derives its
    // line and column.
    return fail_with(json_syntax_message(kDocument, text_, position, ex.what()));
  }

 private:
  // One open object or array. Frames are move-only because of the key set they own.
  struct Frame {
    bool is_array = false;
    Record record = Record::Ignored;  // an object's record, or an array's element record
    Field field = Field::Unknown;     // the key whose value comes next (objects)
    unsigned seen = 0;                // known fields given so far (objects)
    std::unique_ptr<std::unordered_set<std::string>> unknown_keys;
  };

  static Frame make_frame(bool is_array, Record record) {
    Frame frame;
    frame.is_array = is_array;
    frame.record = record;
    return frame;
  }

  // Needs an open frame. The handlers reach it only after current_slot() has ruled out the empty
  // stack, or from key() and end_object(), which run inside an object.
  Frame& top() { return frames_.back(); }

  Slot current_slot() const {
    // Nothing is open before the first token, so the document's outermost value must be the
    // manifest object.
    if (frames_.empty()) return Slot::ManifestObject;
    const Frame& frame = frames_.back();
    // An array's frame never changes its expectation: each element of "files" must be a file
    // object, and whatever an ignored array holds is ignored as well.
    if (frame.is_array) {
      if (frame.record == Record::File) return Slot::FileObject;
      if (frame.record == Record::Chunk) return Slot::ChunkObject;
      return Slot::Ignored;
    }
    switch (frame.field) {
      case Field::Format:
      case Field::StoreScope:
      case Field::Origin:
      case Field::Path:
      case Field::Sha256:
        return Slot::Text;
      case Field::Version:
      case Field::Length:
        return Slot::Unsigned;
      case Field::Files:
        return Slot::FilesArray;
      case Field::Chunks:
        return Slot::ChunksArray;
      case Field::Created:  // read when it is a time, skipped otherwise (string())
      case Field::Unknown:
        break;
    }
    return Slot::Ignored;
  }

  // A value other than an unsigned integer or a string.
  bool scalar(std::string_view what) {
    if (current_slot() == Slot::Ignored) return value_done();
    return type_error(what);
  }

  // Must run before value_done(), which would clear the field the message names. A string given
  // for "length" yields "invalid type for field `length`: expected an unsigned 64-bit integer,
  // found a string".
  bool type_error(std::string_view found) {
    std::string_view expected;
    switch (current_slot()) {
      // Returns without calling top(), since no frame is open in this case. Array entries have no
      // key of their own, so the next two cases name the array's field instead.
      case Slot::ManifestObject:
        return fail_with("invalid type: a snapshot manifest must be a JSON object");
      case Slot::FileObject:
        return fail_with("invalid type for an entry of field `files`: expected an object");
      case Slot::ChunkObject:
        return fail_with("invalid type for an entry of field `chunks`: expected an object");
      case Slot::FilesArray:
      case Slot::ChunksArray:
        expected = "an array";
        break;
      case Slot::Text:
        expected = "a string";
        break;
      case Slot::Unsigned:
        expected = "an unsigned 64-bit integer";
        break;
      case Slot::Ignored:
        break;
    }
    std::string message = fmt::format("invalid type for field `{}`: expected {}", field_name(top().field), expected);
    if (!found.empty()) message += fmt::format(", found {}", found);
    return fail_with(std::move(message));
  }

  // A key of the file, quoted so that no control character reaches a terminal.
  static std::string duplicate_field(std::string_view key) {
    return fmt::format("duplicate field `{}`", printable_text(key));
  }

  bool fail_with(std::string message) {
    // The first message wins, so a later report cannot hide the original cause. The false result
    // is what makes the parser stop.
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  // The value of the current key (or array element) is complete.
  bool value_done() {
    // Without this reset the old key would still decide the slot of the object. Arrays keep theirs
    // because the next element follows the same rule, and the stack is empty once the manifest
    // itself has closed.
    if (!frames_.empty() && !frames_.back().is_array) frames_.back().field = Field::Unknown;
    return true;
  }

  // A view, not a copy: the text must outlive the reader.
  std::string_view text_;
  // Open containers from the outermost to the innermost.
  std::vector<Frame> frames_;
  SnapshotManifest manifest_;
  // The file and chunk being filled. One of each is enough, because neither record can contain
  // another of its own kind.
  SnapshotFile file_;
  SnapshotChunk chunk_;
  std::string error_;
};

// Covers every string serialize_manifest writes from the record, because the strict dump there
// throws on invalid UTF-8.
bool has_valid_text(const SnapshotManifest& manifest) {
  if (!is_valid_utf8(manifest.format) || !is_valid_utf8(manifest.store_scope) || !is_valid_utf8(manifest.origin)) {
    return false;
  }
  for (const SnapshotFile& file : manifest.files) {
    if (!is_valid_utf8(file.path) || !is_valid_utf8(file.sha256)) return false;
    for (const SnapshotChunk& chunk : file.chunks) {
      if (!is_valid_utf8(chunk.sha256)) return false;
    }
  }
  return true;
}

// An empty file is sound with no chunks at all, as both sums are 0; a zero-length chunk is not
// accepted anywhere.
bool file_is_sound(const SnapshotFile& file) {
  if (!is_sha256_text(file.sha256)) return false;
  std::uint64_t total = 0;
  for (const SnapshotChunk& chunk : file.chunks) {
    if (!is_sha256_text(chunk.sha256) || chunk.length == 0) return false;
    // total never exceeds file.length here, so the subtraction cannot wrap, whereas adding first
    // could. With a length of 10 and chunks of 6 and 5, the second is compared with 10 - 6 = 4 and
    // refused; 6 and 4 pass and end at exactly 10.
    if (chunk.length > file.length - total) return false;  // more than the file, and no overflow
    total += chunk.length;
  }
  return total == file.length;
}

}  // namespace

Result<std::string> serialize_manifest(const SnapshotManifest& manifest) {
  if (!has_valid_text(manifest)) return fail("path contains invalid UTF-8 characters");
  using nlohmann::ordered_json;
  // The ordered variant keeps keys in insertion order, so the order of the assignments below is
  // the order of the bytes. The default json type would sort them by name.
  ordered_json files = ordered_json::array();
  for (const SnapshotFile& file : manifest.files) {
    ordered_json chunks = ordered_json::array();
    for (const SnapshotChunk& chunk : file.chunks) {
      ordered_json entry = ordered_json::object();
      entry["length"] = chunk.length;
      entry["sha256"] = chunk.sha256;
      chunks.push_back(std::move(entry));
    }
    ordered_json entry = ordered_json::object();
    entry["path"] = file.path;
    entry["length"] = file.length;
    entry["sha256"] = file.sha256;
    entry["chunks"] = std::move(chunks);
    files.push_back(std::move(entry));
  }
  ordered_json document = ordered_json::object();
  document["format"] = manifest.format;
  document["version"] = manifest.version;
  document["store_scope"] = manifest.store_scope;
  // Has to stay ahead of "files": read_manifest_created stops at that key and looks no further.
  if (manifest.created) document["created"] = utc_timestamp_text(*manifest.created);
  document["files"] = std::move(files);
  // Only restore points that are not plain backups say where they came from,
  // so a plain backup's bytes stay those every earlier version wrote.
  if (!manifest.origin.empty()) document["origin"] = manifest.origin;
  // Indents by two spaces and leaves non-ASCII characters as UTF-8 instead of escaping them.
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
}

Status validate_manifest(const SnapshotManifest& manifest) {
  // Version 3 goes with the shared scope alone, version 2 with either scope. Any other combination
  // is unsupported, even when each value is known by itself.
  const bool supported = manifest.format == kManifestFormat &&
                         ((manifest.version == kManifestVersionShared && manifest.store_scope == kScopeShared) ||
                          (manifest.version == kManifestVersionLocal &&
                           (manifest.store_scope == kScopeShared || manifest.store_scope == kScopeLocal)));
  if (!supported) return fail(std::string(kUnsupported));

  std::unordered_set<std::string> seen;
  seen.reserve(manifest.files.size());
  for (const SnapshotFile& file : manifest.files) {
    // The order counts: the path is checked for safety before its identity key is taken, and the
    // key, not the spelling, decides what is a duplicate. Two paths that differ only in letter
    // case therefore collide.
    if (!is_safe_relative_path(file.path) || !seen.insert(path_identity_key(file.path)).second ||
        !file_is_sound(file)) {
      return fail("{}: {}", kUnsafePath, file.path);
    }
  }
  return ok();
}

Result<SnapshotManifest> parse_manifest(std::string_view text) {
  ManifestReader reader(text);
  const bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
  // A parse failure returns here, so validation only ever sees a complete record.
  SnapshotManifest manifest = CK_TRY(reader.finish(parsed));
  CK_TRY(validate_manifest(manifest));
  return manifest;
}

Result<SnapshotManifest> read_manifest(const std::filesystem::path& path) {
  const std::string text = CK_TRY(read_whole_file(path));
  return parse_manifest(text);
}

namespace {

// Finds the top-level "created" value and stops at the top-level "files".
class CreatedReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Stays unset until a top-level "created" string is met; read it once the parse has ended,
  // whatever the parse returned.
  std::optional<std::int64_t> created;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool string(string_t& text) override {
    // Depth 1 is the inside of the outermost container, so a "created" key in a nested object is
    // not taken for the manifest's own.
    if (depth_ == 1 && next_is_created_) created = parse_utc_timestamp(text);
    return value();
  }
  bool start_object(std::size_t) override {
    ++depth_;
    next_is_created_ = false;
    return true;
  }
  bool end_object() override {
    --depth_;
    return value();
  }
  bool start_array(std::size_t) override {
    ++depth_;
    next_is_created_ = false;
    return true;
  }
  bool end_array() override {
    --depth_;
    return value();
  }
  bool key(string_t& key) override {
    if (depth_ != 1) return true;
    // Returning false ends the parse on purpose, which spares reading the file list.
    if (key == "files") return false;  // "created" comes before it, when at all
    next_is_created_ = key == "created";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool value() {
    // A value directly inside the manifest uses up its key; end_object and end_array lower the
    // depth first, so a nested container counts as one such value.
    if (depth_ == 1) next_is_created_ = false;
    return true;
  }
  int depth_ = 0;
  bool next_is_created_ = false;
};

}  // namespace

std::optional<std::int64_t> read_manifest_created(const std::filesystem::path& path) {
  // A "created" value that is not complete within these first bytes is not found, and the result
  // is then empty.
  constexpr std::size_t kHead = 4096;
  auto file = File::open(path, File::Mode::Read);
  if (!file) return std::nullopt;
  std::string head(kHead, '\0');
  auto count = file->read_full(std::span(reinterpret_cast<std::uint8_t*>(head.data()), head.size()));
  if (!count) return std::nullopt;
  // A file shorter than the buffer leaves zero bytes at the end, which are not part of the
  // document.
  head.resize(*count);
  // The result of the parse is dropped deliberately: it fails whenever "files" is reached or the
  // text is cut off at the buffer's end, and neither affects a time already found.
  CreatedReader reader;
  (void)nlohmann::json::sax_parse(head.begin(), head.end(), &reader);
  return reader.created;
}

Result<std::filesystem::path> write_temporary_manifest(const SnapshotManifest& manifest,
                                                       const std::filesystem::path& final_path) {
  // Validation and serialization both come before the first disk access, so a refused record
  // creates no file.
  CK_TRY(validate_manifest(manifest));
  const std::string bytes = CK_TRY(serialize_manifest(manifest));
  const std::filesystem::path temporary = temporary_manifest_path(final_path);
  const auto written =
      write_file_synced(temporary, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!written) {
    // A failed write may have left part of the file behind, so it is removed before the error is
    // returned.
    remove_path_quietly(temporary);
    return fail("write snapshot manifest {}: {}", path_to_lossy_utf8(temporary), written.error().message);
  }
  return temporary;
}

// Consumes the temporary file either way: it is renamed on success and removed on failure, so
// another attempt has to begin with write_temporary_manifest.
Status commit_manifest(const std::filesystem::path& temporary, const std::filesystem::path& final_path) {
  const auto renamed = rename_durably(temporary, final_path);
  if (!renamed) {
    remove_path_quietly(temporary);
    return fail("commit snapshot manifest {}: {}", path_to_lossy_utf8(final_path), renamed.error().message);
  }
  return ok();
}

// Until the second step succeeds, nothing here touches a manifest already at final_path.
Status write_manifest(const SnapshotManifest& manifest, const std::filesystem::path& final_path) {
  const std::filesystem::path temporary = CK_TRY(write_temporary_manifest(manifest, final_path));
  return commit_manifest(temporary, final_path);
}

}  // namespace ck
