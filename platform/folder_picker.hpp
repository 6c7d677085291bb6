// The system's folder picker, for choosing a folder by pointing at it.
//
// Windows: the common item dialog (IFileOpenDialog with FOS_PICKFOLDERS),
// shown by the calling thread, which the call initialises for COM
// (apartment-threaded) and uninitialises again. POSIX: zenity, or else
// kdialog, when one of them is on PATH; its window is a process of its own
// (platform/child_process.hpp). Without either there is no picker, and a
// folder is typed instead.
//
// pick_folder blocks until the user has chosen or cancelled: call it from a
// worker thread, never from the user-interface thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace ck {

[[nodiscard]] bool folder_picker_available();

// The folder chosen; nothing when the user cancelled. Fails with "there is
// no folder picker on this system (zenity or kdialog); type the folder" or
// with the system's text.
[[nodiscard]] Result<std::optional<std::filesystem::path>> pick_folder(std::string_view title);

}  // namespace ck
