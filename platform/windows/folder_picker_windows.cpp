/*
 * Shows the system's folder dialog and waits for the user's choice. pick_folder starts COM on the
 * calling thread, runs the dialog, and takes everything down again in reverse order. The result
 * has three outcomes: a path, an empty optional when the user cancels, or an error naming the step
 * that failed.
 */
#include <shobjidl.h>
#include <windows.h>

#include "platform/folder_picker.hpp"
#include "platform/windows/win_text.hpp"

namespace ck {
namespace {

// Releases a COM interface when it goes.
template <class T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  // Meant for an empty Com: storing over a held pointer would not release it.
  T** put() { return &pointer_; }
  T* operator->() const { return pointer_; }

 private:
  T* pointer_ = nullptr;
};

std::unexpected<Error> com_failure(const char* step, HRESULT result) {
  return fail("folder picker: {}: {}", step, win::error_text(static_cast<DWORD>(result)));
}

}  // namespace

bool folder_picker_available() {
  return true;
}

Result<std::optional<std::filesystem::path>> pick_folder(std::string_view title) {
  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(initialised)) return com_failure("CoInitializeEx", initialised);
  // Declared after the check because only a successful CoInitializeEx may be balanced with
  // CoUninitialize.
  struct Uninitialise {
    ~Uninitialise() { CoUninitialize(); }
  } uninitialise;
  // The lambda's scope releases the dialog and item on each return, before COM is shut down.
  const auto chosen = [&]() -> Result<std::optional<std::filesystem::path>> {
    Com<IFileOpenDialog> dialog;
    HRESULT result = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                      reinterpret_cast<void**>(dialog.put()));
    if (FAILED(result)) return com_failure("CoCreateInstance", result);
    FILEOPENDIALOGOPTIONS options = 0;
    if (SUCCEEDED(dialog->GetOptions(&options))) {
      // FOS_FORCEFILESYSTEM limits the choice to items that have the file system path asked for
      // below.
      dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    }
    const std::wstring wide_title = win::utf8_to_utf16(title);
    dialog->SetTitle(wide_title.c_str());
    result = dialog->Show(nullptr);
    if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::filesystem::path>();
    if (FAILED(result)) return com_failure("Show", result);
    Com<IShellItem> item;
    result = dialog->GetResult(item.put());
    if (FAILED(result)) return com_failure("GetResult", result);
    PWSTR name = nullptr;
    result = item->GetDisplayName(SIGDN_FILESYSPATH, &name);
    if (FAILED(result)) return com_failure("GetDisplayName", result);
    // The path copies the text, so the shell's buffer can be freed next.
    std::filesystem::path folder(name);
    CoTaskMemFree(name);
    return std::optional<std::filesystem::path>(std::move(folder));
  }();
  return chosen;
}

}  // namespace ck
