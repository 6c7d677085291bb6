// Known folders and the process environment.
//
// Every folder the application derives from the user's environment comes
// from here: the per-user application-data folder (where the settings
// folder lives), the local data folder, the home and Documents folders, the
// temporary folder, and the XDG base folders used by launchers on Linux.
// Empty environment variables count as unset everywhere.
//
// Windows side (platform/windows/): environment_path reads the variable
// with GetEnvironmentVariableW (UTF-16, never the ANSI code page) and
// builds the path from the wide string; set_environment and
// unset_environment use _wputenv_s, which changes the process environment
// and the C runtime's copies together. os_family returns OsFamily::Windows;
// temporary_folder is GetTempPathW. The folder functions below are written
// once for all systems in known_folders.cpp.
//
// The getters are safe from any thread as long as no thread changes the
// environment; set_environment and unset_environment are for tests and
// start-up code only (single-threaded).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace ck {

// The family of operating systems the build targets; it picks the list of
// launcher locations and the folder conventions.
enum class OsFamily { Windows, Linux, MacOS };

[[nodiscard]] OsFamily os_family();

// The variable's value as a path, exactly as the environment holds it, or
// nothing when the variable is unset or empty.
[[nodiscard]] std::optional<std::filesystem::path> environment_path(std::string_view name);

// Sets or removes a variable of this process; the failure message is the
// system's text.
[[nodiscard]] Status set_environment(std::string_view name, const std::filesystem::path& value);
[[nodiscard]] Status unset_environment(std::string_view name);

// The system's folder for temporary files (never empty).
[[nodiscard]] std::filesystem::path temporary_folder();

// The user's home folder: USERPROFILE on Windows, HOME elsewhere.
[[nodiscard]] std::optional<std::filesystem::path> home_folder(OsFamily family = os_family());

// $XDG_CONFIG_HOME and $XDG_DATA_HOME when set to an absolute path, else
// ~/.config and ~/.local/share (HOME); nothing without either.
[[nodiscard]] std::optional<std::filesystem::path> xdg_config_home();
[[nodiscard]] std::optional<std::filesystem::path> xdg_data_home();

// The per-user application-data folder: APPDATA when set; otherwise
// xdg_config_home() on Linux, ~/Library/Application Support on macOS, and
// nothing on Windows.
[[nodiscard]] std::optional<std::filesystem::path> app_data_folder(OsFamily family = os_family());

// The per-user local data folder: LOCALAPPDATA when set; otherwise
// xdg_data_home() on Linux, ~/Library/Application Support on macOS, and
// nothing on Windows.
[[nodiscard]] std::optional<std::filesystem::path> local_data_folder(OsFamily family = os_family());

// The user's Documents folder: USERPROFILE\Documents when USERPROFILE is
// set; otherwise, on Linux, XDG_DOCUMENTS_DIR from user-dirs.dirs in
// xdg_config_home() when present, else ~/Documents (also on macOS); nothing
// on Windows without USERPROFILE or elsewhere without HOME.
[[nodiscard]] std::optional<std::filesystem::path> documents_folder(OsFamily family = os_family());

// The XDG_DOCUMENTS_DIR entry of a user-dirs.dirs text: a double-quoted,
// backslash-escaped value that is either absolute or starts with $HOME
// (replaced by `home`). Nothing when the entry is absent or unusable; the
// last valid entry wins, as when the file is sourced by a shell.
[[nodiscard]] std::optional<std::filesystem::path> parse_user_dirs_documents(std::string_view text,
                                                                             const std::filesystem::path& home);

}  // namespace ck
