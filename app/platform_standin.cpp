// Minimal dialog and program-folder functions until the platform layer's
// own are merged: no dialog is ever shown.

#include <system_error>

#include "platform/file_dialogs.h"
#include "platform/program_folder.h"

namespace fq {

DialogBackend zenityDialogBackend(std::filesystem::path) {
  return DialogBackend{};
}

DialogResult chooseImageFile(const DialogBackend& backend, GLFWwindow* owner,
                             const std::string& title, std::string* error) {
  if (!backend.openFile) return std::nullopt;
  return backend.openFile(owner, title,
                          {{"Images", {"*.png", "*.jpg", "*.jpeg", "*.tga", "*.raw"}}}, {}, error);
}

std::filesystem::path programFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : exe.parent_path();
}

}  // namespace fq
