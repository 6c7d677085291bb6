/*
 * Lets the user choose a folder by running zenity or, if that is not on the path, kdialog, and
 * reading the chosen path from its output. Cancelling gives an empty optional, while a missing
 * program or an unexpected ending is an error.
 */
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/folder_picker.hpp"

namespace ck {
namespace {

struct Picker {
  std::filesystem::path program;
  std::vector<std::string> arguments;
};

std::optional<Picker> find_picker(std::string_view title) {
  if (auto zenity = find_program_on_path("zenity")) {
    return Picker{*zenity, {"--file-selection", "--directory", "--title", std::string(title)}};
  }
  if (auto kdialog = find_program_on_path("kdialog")) {
    return Picker{*kdialog, {"--getexistingdirectory", ".", "--title", std::string(title)}};
  }
  return std::nullopt;
}

}  // namespace

bool folder_picker_available() {
  // The title only ends up in the arguments, so it has no bearing on whether a program is found.
  return find_picker("").has_value();
}

Result<std::optional<std::filesystem::path>> pick_folder(std::string_view title) {
  const auto picker = find_picker(title);
  if (!picker) return fail("there is no folder picker on this system (zenity or kdialog); type the folder");
  const ChildOutcome chosen = CK_TRY(run_child_process(picker->program, picker->arguments, {}));
  // Both say "cancelled" with exit status 1 and no output.
  if (chosen.exit_code == 1) return std::optional<std::filesystem::path>();
  std::string folder = chosen.output;
  while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
  // Trailing line ends are gone by now, so output of just a newline counts as no folder, even with
  // status 0.
  if (chosen.exit_code != 0 || folder.empty()) {
    return fail("the folder picker {} ended with status {}", picker->program.string(), chosen.exit_code);
  }
  return std::optional<std::filesystem::path>(std::filesystem::path(folder));
}

}  // namespace ck
