// The dialog backend over zenity: every dialog is one zenity process,
// started without a shell, whose answer is read from its standard output.

#include <system_error>
#include <utility>

#include "platform/child_process.h"
#include "platform/file_dialogs.h"
#include "platform/native_window.h"

namespace fq {

namespace {

namespace fs = std::filesystem;

const char* const kDialogFailed = "Could not open the file dialog: ";

// zenity's exit codes: 0 an answer, 1 cancelled or closed.
constexpr int kAnswered = 0;
constexpr int kCancelled = 1;

// GTK's filter patterns are case sensitive: each ASCII letter becomes a
// class of both cases ("*.bin" -> "*.[bB][iI][nN]").
std::string caseFreePattern(const std::string& pattern) {
  std::string out;
  for (const char c : pattern) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    if (!lower && !upper) {
      out += c;
      continue;
    }
    const char other = static_cast<char>(lower ? c - 'a' + 'A' : c - 'A' + 'a');
    out += {'[', lower ? c : other, lower ? other : c, ']'};
  }
  return out;
}

// "--file-filter=NAME | PATTERN PATTERN"; zenity ends the name at the first
// "|", so a "|" in a description becomes "/".
std::string filterArgument(const FileFilter& filter) {
  std::string name = filter.description;
  for (char& c : name)
    if (c == '|') c = '/';
  std::string argument = "--file-filter=" + name + " |";
  for (const std::string& pattern : filter.patterns) argument += " " + caseFreePattern(pattern);
  return argument;
}

// The options every dialog shares: modal, attached to the owner when it
// is an X11 window, and its title.
void addWindowOptions(std::vector<std::string>& argv, GLFWwindow* owner, const std::string& title) {
  argv.push_back("--modal");
  const std::string id = nativeWindowId(owner);
  if (!id.empty()) argv.push_back("--attach=" + id);
  argv.push_back("--title=" + title);
}

void addFilters(std::vector<std::string>& argv, const std::vector<FileFilter>& filters) {
  for (const FileFilter& f : filters) argv.push_back(filterArgument(f));
}

// zenity starts in a folder only when it is given as an absolute path.
std::string absoluteText(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return (ec ? path : absolute).string();
}

// The last line zenity wrote to standard error, usually the reason.
std::string lastErrorLine(std::string errors) {
  while (!errors.empty() && (errors.back() == '\n' || errors.back() == '\r')) errors.pop_back();
  const std::size_t start = errors.rfind('\n');
  return start == std::string::npos ? errors : errors.substr(start + 1);
}

std::string failureText(const std::string& program, const ProgramRun& run) {
  if (!run.started) return program + " could not be started: " + run.startError;
  std::string text = run.signal != 0
                         ? program + " was ended by signal " + std::to_string(run.signal)
                         : program + " failed with exit code " + std::to_string(run.exitCode);
  const std::string reason = lastErrorLine(run.errors);
  return reason.empty() ? text : text + ": " + reason;
}

bool endedWith(const ProgramRun& run, int code) {
  return run.started && run.signal == 0 && run.exitCode == code;
}

void report(std::string* error, const std::string& detail) {
  if (error != nullptr) *error = kDialogFailed + detail;
}

// Runs a file or folder dialog: the chosen path, nothing when cancelled,
// nothing and an error text when zenity could not show it.
DialogResult runFileDialog(const fs::path& program, const std::vector<std::string>& argv,
                           std::string* error) {
  const ProgramRun run = runProgram(argv);
  const std::string name = program.filename().string();
  if (endedWith(run, kCancelled)) return std::nullopt;
  if (!endedWith(run, kAnswered)) {
    report(error, failureText(name, run));
    return std::nullopt;
  }
  std::string answer = run.output;
  if (!answer.empty() && answer.back() == '\n') answer.pop_back();
  if (answer.empty()) {
    report(error, name + " gave no path");
    return std::nullopt;
  }
  return fs::path(std::move(answer));
}

std::vector<std::string> fileSelection(const fs::path& program, std::vector<std::string> modes) {
  std::vector<std::string> argv{program.string(), "--file-selection"};
  argv.insert(argv.end(), modes.begin(), modes.end());
  return argv;
}

}  // namespace

DialogBackend zenityDialogBackend(fs::path zenityProgram) {
  DialogBackend backend;
  backend.askYesNo = [zenityProgram](GLFWwindow* owner, const std::string& title,
                                     const std::string& question) {
    std::vector<std::string> argv{zenityProgram.string(), "--question", "--no-markup"};
    addWindowOptions(argv, owner, title);
    argv.push_back("--text=" + question);
    argv.push_back("--default-cancel");
    return endedWith(runProgram(argv), kAnswered);
  };
  backend.openFile = [zenityProgram](GLFWwindow* owner, const std::string& title,
                                     const std::vector<FileFilter>& filters,
                                     const fs::path& initialFolder, std::string* error) {
    std::vector<std::string> argv = fileSelection(zenityProgram, {});
    addWindowOptions(argv, owner, title);
    if (!initialFolder.empty()) argv.push_back("--filename=" + absoluteText(initialFolder / ""));
    addFilters(argv, filters);
    return runFileDialog(zenityProgram, argv, error);
  };
  backend.chooseFolder = [zenityProgram](GLFWwindow* owner, const std::string& title,
                                         std::string* error) {
    std::vector<std::string> argv = fileSelection(zenityProgram, {"--directory"});
    addWindowOptions(argv, owner, title);
    return runFileDialog(zenityProgram, argv, error);
  };
  backend.saveFile = [zenityProgram](GLFWwindow* owner, const std::string& title,
                                     const std::vector<FileFilter>& filters,
                                     const fs::path& startFolder, const std::string& defaultName,
                                     std::string* error) {
    std::vector<std::string> argv = fileSelection(zenityProgram, {"--save", "--confirm-overwrite"});
    addWindowOptions(argv, owner, title);
    if (!startFolder.empty())
      argv.push_back("--filename=" + absoluteText(startFolder / "") + defaultName);
    else if (!defaultName.empty())
      argv.push_back("--filename=" + defaultName);
    addFilters(argv, filters);
    return runFileDialog(zenityProgram, argv, error);
  };
  backend.showError = [zenityProgram](const std::string& title, const std::string& text) {
    std::vector<std::string> argv{zenityProgram.string(), "--error", "--no-markup"};
    addWindowOptions(argv, nullptr, title);
    argv.push_back("--text=" + text);
    runProgram(argv);
  };
  return backend;
}

}  // namespace fq
