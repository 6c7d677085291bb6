// Judging the entry names of legacy ZIP backups: whether a name is a safe
// path enclosed in the folder it is extracted into, and what text it stands
// for. A name is first tidied the way archivers mean it:
//   - `/` and `\` both separate components; empty and "." components are
//     ignored;
//   - ".." removes the component before it; one that would climb above the
//     start is refused, as is a NUL byte or a leading separator (a root,
//     which covers UNC names such as `\\server\share`);
// and the tidied path is then judged by the same rule as a manifest's paths
// (storage/safe_path.hpp), so that every entry that extracts also converts
// (a first component such as `C:x` or `1:x` reads as a drive and is
// refused). Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ck {

// The name's bytes as UTF-8 text: kept as they are when they are valid UTF-8
// (what current writers store, flagged or not), otherwise read as code page
// 437, the encoding of old writers that did not flag UTF-8.
[[nodiscard]] std::string zip_name_text(std::string_view raw_name);

// The plain components the name resolves to, or nothing when it is not a
// safe enclosed path. An empty list means the destination folder itself.
[[nodiscard]] std::optional<std::vector<std::string>> safe_zip_path_components(std::string_view name);

// The same judgement, with the components joined by `/`.
[[nodiscard]] std::optional<std::string> safe_zip_relative_path(std::string_view name);

}  // namespace ck
