#pragma once

// The desktop program's file and folder dialogs, Yes/No prompt and error box.
// Every dialog goes through a DialogBackend: the real one runs zenity, tests
// install function objects that answer at once. All calls block until the
// dialog closes; paths are the bytes the user chose.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct GLFWwindow;

namespace fq {

// One entry of a dialog's filter list, e.g. "Models (*.bin)" with {"*.bin"}.
// Patterns match without regard to ASCII case (game files are upper case).
struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;
};

using DialogResult = std::optional<std::filesystem::path>;

// What the dialogs need of the desktop. A function that cannot show its
// dialog returns an empty result and, when `error` is given, sets *error to
// a sentence for the user; a cancelled dialog leaves *error untouched.
struct DialogBackend {
  // Yes/No question whose default answer is No; true only for Yes.
  std::function<bool(GLFWwindow* owner, const std::string& title, const std::string& question)>
      askYesNo;
  // An existing file. `initialFolder` may be empty (the system's choice).
  std::function<DialogResult(GLFWwindow* owner, const std::string& title,
                             const std::vector<FileFilter>& filters,
                             const std::filesystem::path& initialFolder, std::string* error)>
      openFile;
  // An existing folder.
  std::function<DialogResult(GLFWwindow* owner, const std::string& title, std::string* error)>
      chooseFolder;
  // A file name to save to; the backend asks before an existing name is taken.
  std::function<DialogResult(GLFWwindow* owner, const std::string& title,
                             const std::vector<FileFilter>& filters,
                             const std::filesystem::path& startFolder,
                             const std::string& defaultName, std::string* error)>
      saveFile;
  // A modal error box without owner (the start-up failure).
  std::function<void(const std::string& title, const std::string& text)> showError;
};

// The real backend: zenity, started without a shell from `zenityProgram`.
DialogBackend zenityDialogBackend(std::filesystem::path zenityProgram = "zenity");

// The program's dialogs, each with its title, filters and result rules.
bool confirmReplace(const DialogBackend& backend, GLFWwindow* owner,
                    const std::filesystem::path& file);
DialogResult chooseOpenFile(const DialogBackend& backend, GLFWwindow* owner,
                            const std::string& title, const std::vector<FileFilter>& filters,
                            const std::filesystem::path& initialFolder,
                            std::string* error = nullptr);
DialogResult chooseModelFile(const DialogBackend& backend, GLFWwindow* owner,
                             const std::string& title, std::string* error = nullptr);
DialogResult chooseImageFile(const DialogBackend& backend, GLFWwindow* owner,
                             const std::string& title, std::string* error = nullptr);
DialogResult choosePresetFile(const DialogBackend& backend, GLFWwindow* owner,
                              const std::string& title,
                              const std::filesystem::path& presetsFolder,
                              std::string* error = nullptr);
DialogResult chooseFolder(const DialogBackend& backend, GLFWwindow* owner,
                          const std::string& title, std::string* error = nullptr);
// Appends ".json" when the chosen name has no extension or another one
// (ignoring case) and reports it through *appendedExtension.
DialogResult choosePresetSavePath(const DialogBackend& backend, GLFWwindow* owner,
                                  const std::string& title,
                                  const std::filesystem::path& startFolder,
                                  const std::string& defaultName, bool* appendedExtension,
                                  std::string* error = nullptr);

}  // namespace fq
