// The dialogs over zenity, run against a fake zenity script that records
// its arguments and prints a canned answer: every dialog's full argument
// list, answers, cancel and failures. The real zenity is never started.

#include "platform/file_dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "platform/glfw_context.h"
#include "platform/native_window.h"
#include "tests/game/game_fixtures.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Writes its arguments, each ended by a NUL byte, prints answer.txt,
// writes errors.txt to standard error and exits with code.txt.
const char* const kFakeZenity =
    "#!/bin/sh\n"
    "here=$(dirname \"$0\")\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$here/argv.txt\"\n"
    "cat \"$here/answer.txt\"\n"
    "cat \"$here/errors.txt\" >&2\n"
    "exit $(cat \"$here/code.txt\")\n";

// Every failure message begins with this text, and the reason follows it.
const char* const kFailed = "Could not open the file dialog: ";

// Each test runs the dialogs against the fake script in a fresh temporary tree, so no real dialog
// appears.
class ZenityDialogs : public testing::Test {
 protected:
  // The script is made executable, and the answer files are written once here. Without them, cat
  // in the script would fail on a test that never calls answer. The default is empty output with
  // exit code 0.
  void SetUp() override {
    program_ = tree_.write("zenity", kFakeZenity);
    ::chmod(program_.c_str(), 0755);
    answer("", 0);
  }

  // The script reads these three files on every run, so a test can change the answer between
  // dialog calls.
  void answer(const std::string& output, int code, const std::string& errors = "") {
    tree_.write("answer.txt", output);
    tree_.write("code.txt", std::to_string(code));
    tree_.write("errors.txt", errors);
  }

  // The arguments of the last run, after the program name.
  Args recorded() const {
    std::ifstream in(tree_.root() / "argv.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Args args;
    std::size_t start = 0;
    // Arguments are split on NUL, not on newlines, because some of them, such as --text, contain
    // newlines.
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
      args.push_back(text.substr(start, end - start));
    return args;
  }

  // This is the form an initial folder takes in the arguments: the path with a trailing '/'.
  std::string folderArg(const fs::path& folder) const {
    return "--filename=" + folder.string() + "/";
  }

  fytest::TempTree tree_;
  fs::path program_;
  // Members are initialised in declaration order, so tree_ already exists when its root is used
  // here.
  fq::DialogBackend backend_ = fq::zenityDialogBackend(tree_.root() / "zenity");
};

// This filter always comes last for the fixed dialogs. The custom-filter case below expects no All
// files entry.
const std::string kAllFiles = "--file-filter=All files (*.*) | *";

// Each letter of an extension becomes a [xX] class, so matching ignores case. A missing initial
// folder leaves out --filename. A '|' in a description becomes '/', and the folder dialog takes
// --directory instead of filters.
TEST_F(ZenityDialogs, OpenDialogsPassTheirTitlesAndCaseFreeFilters) {
  const fs::path presets = tree_.makeFolder("presets");
  struct Case {
    const char* what;
    std::function<fq::DialogResult(std::string*)> open;
    Args expected;
  };
  const Case cases[] = {
      {"model",
       [&](std::string* e) {
         return fq::chooseModelFile(backend_, nullptr, "Open a loose model", e);
       },
       {"--file-selection", "--modal", "--title=Open a loose model",
        "--file-filter=Models (*.bin) | *.[bB][iI][nN]", kAllFiles}},
      {"image",
       [&](std::string* e) { return fq::chooseImageFile(backend_, nullptr, "Open UV mask", e); },
       {"--file-selection", "--modal", "--title=Open UV mask",
        "--file-filter=Images (*.png;*.jpg;*.jpeg;*.tga;*.raw) | *.[pP][nN][gG] *.[jJ][pP][gG] "
        "*.[jJ][pP][eE][gG] *.[tT][gG][aA] *.[rR][aA][wW]",
        kAllFiles}},
      {"preset, existing folder",
       [&](std::string* e) {
         return fq::choosePresetFile(backend_, nullptr, "Load preset", presets, e);
       },
       {"--file-selection", "--modal", "--title=Load preset", folderArg(presets),
        "--file-filter=Brindlemoor preset (*.json) | *.[jJ][sS][oO][nN]", kAllFiles}},
      {"preset, missing folder: the system's choice",
       [&](std::string* e) {
         return fq::choosePresetFile(backend_, nullptr, "Load preset", tree_.root() / "gone", e);
       },
       {"--file-selection", "--modal", "--title=Load preset",
        "--file-filter=Brindlemoor preset (*.json) | *.[jJ][sS][oO][nN]", kAllFiles}},
      {"any filter, initial folder, a '|' in the description",
       [&](std::string* e) {
         return fq::chooseOpenFile(backend_, nullptr, "Pick", {{"A|B (*.x1)", {"*.x1", "*_N.*"}}},
                                   presets, e);
       },
       {"--file-selection", "--modal", "--title=Pick", folderArg(presets),
        "--file-filter=A/B (*.x1) | *.[xX]1 *_[nN].*"}},
      {"folder",
       [&](std::string* e) { return fq::chooseFolder(backend_, nullptr, "Export folder", e); },
       {"--file-selection", "--directory", "--modal", "--title=Export folder"}},
  };
  for (const Case& c : cases) {
    answer("/games/Hexrally/MODELS/TREE.BIN\n", 0);
    std::string error = "untouched";
    // The trailing newline of the answer is dropped, and on success the error string is not
    // touched.
    EXPECT_EQ(c.open(&error), fq::DialogResult("/games/Hexrally/MODELS/TREE.BIN")) << c.what;
    EXPECT_EQ(error, "untouched") << c.what;
    EXPECT_EQ(recorded(), c.expected) << c.what;
  }
}

TEST_F(ZenityDialogs, AnswersAreThePathBytesWithoutTheNewline) {
  // Spaces and bytes that are not UTF-8 pass through unchanged.
  answer("/a/b c/\xff\xfe name.png\n", 0);
  EXPECT_EQ(fq::chooseImageFile(backend_, nullptr, "Open source image"),
            fq::DialogResult("/a/b c/\xff\xfe name.png"));
}

// An existing .json ending in any case is kept. Any other name, even one with its own extension,
// gets .json appended. appended starts out opposite to the expected value, so each case proves the
// flag is written.
TEST_F(ZenityDialogs, PresetSavePathAppendsJsonUnlessItIsThere) {
  const fs::path presets = tree_.makeFolder("presets");
  struct Case {
    const char* chosen;
    const char* expected;
    bool appended;
  };
  const Case cases[] = {
      {"/A/look\n", "/A/look.json", true},
      {"/A/look.JSON\n", "/A/look.JSON", false},
      {"/A/look.txt\n", "/A/look.txt.json", true},
  };
  for (const Case& c : cases) {
    answer(c.chosen, 0);
    bool appended = !c.appended;
    EXPECT_EQ(fq::choosePresetSavePath(backend_, nullptr, "Save preset", presets, "preset.json",
                                       &appended),
              fq::DialogResult(c.expected))
        << c.chosen;
    EXPECT_EQ(appended, c.appended) << c.chosen;
    EXPECT_EQ(recorded(),
              (Args{"--file-selection", "--save", "--confirm-overwrite", "--modal",
                    "--title=Save preset", "--filename=" + presets.string() + "/preset.json",
                    "--file-filter=Brindlemoor preset (*.json) | *.[jJ][sS][oO][nN]"}));
  }
}

// When the folder does not exist, --filename holds only the suggested name. A cancel (exit 1)
// returns nothing and sets appended to false.
TEST_F(ZenityDialogs, PresetSavePathWithoutAFolderStartsAtTheName) {
  answer("", 1);
  bool appended = true;
  EXPECT_EQ(fq::choosePresetSavePath(backend_, nullptr, "Save preset", tree_.root() / "gone",
                                     "preset.json", &appended),
            std::nullopt);
  EXPECT_FALSE(appended);
  EXPECT_EQ(recorded(), (Args{"--file-selection", "--save", "--confirm-overwrite", "--modal",
                              "--title=Save preset", "--filename=preset.json",
                              "--file-filter=Brindlemoor preset (*.json) | *.[jJ][sS][oO][nN]"}));
}

// Only exit code 0 counts as yes. --no-markup makes the '&' and '<c>' in the path show literally,
// and --default-cancel makes No the focused answer.
TEST_F(ZenityDialogs, ReplaceQuestionDefaultsToNoAndShowsThePathAsText) {
  const Args expected{"--question",
                      "--no-markup",
                      "--modal",
                      "--title=Replace file?",
                      "--text=/maps/a&b <c>_N.png already exists.\n\nReplace it?",
                      "--default-cancel"};
  const std::pair<int, bool> answers[] = {{0, true}, {1, false}, {5, false}, {255, false}};
  for (const auto& [code, yes] : answers) {
    answer("", code);
    EXPECT_EQ(fq::confirmReplace(backend_, nullptr, "/maps/a&b <c>_N.png"), yes) << code;
    EXPECT_EQ(recorded(), expected);
  }
}

// showError takes no window, so the arguments never contain --attach.
TEST_F(ZenityDialogs, ErrorBoxHasNoOwner) {
  backend_.showError("Hexrally Brindlemoor", "Hexrally Brindlemoor could not start:\n\n<b>GL</b>");
  EXPECT_EQ(recorded(), (Args{"--error", "--no-markup", "--modal", "--title=Hexrally Brindlemoor",
                              "--text=Hexrally Brindlemoor could not start:\n\n<b>GL</b>"}));
}

// Exit code 1 is a cancel, not a failure, so no error text is written for it.
TEST_F(ZenityDialogs, CancelGivesNothingAndLeavesTheErrorAlone) {
  answer("", 1);
  std::string error = "untouched";
  EXPECT_EQ(fq::chooseFolder(backend_, nullptr, "Texture folder", &error), std::nullopt);
  EXPECT_EQ(fq::chooseModelFile(backend_, nullptr, "Open a loose model", &error), std::nullopt);
  EXPECT_EQ(error, "untouched");
}

// Any exit code other than 0 or 1 is a failure. From standard error, the message keeps the
// '(zenity)' line and drops the Gtk-Message line. An exit of 0 with only a newline reports that no
// path was given. appended stays false on every failure.
TEST_F(ZenityDialogs, FailuresGiveNothingAndSaySo) {
  struct Case {
    int code;
    const char* output;
    const char* errors;
    std::string expected;
  };
  const Case cases[] = {
      {255, "", "Gtk-Message: noise\n(zenity): cannot open display: \n",
       std::string(kFailed) + "zenity failed with exit code 255: (zenity): cannot open display: "},
      {5, "", "", std::string(kFailed) + "zenity failed with exit code 5"},
      {0, "\n", "", std::string(kFailed) + "zenity gave no path"},
  };
  for (const Case& c : cases) {
    answer(c.output, c.code, c.errors);
    std::string error;
    EXPECT_EQ(fq::chooseImageFile(backend_, nullptr, "Open source image", &error), std::nullopt);
    EXPECT_EQ(error, c.expected);
    error.clear();
    bool appended = true;
    EXPECT_EQ(fq::choosePresetSavePath(backend_, nullptr, "Save preset", {}, "preset.json",
                                       &appended, &error),
              std::nullopt);
    EXPECT_EQ(error, c.expected);
    EXPECT_FALSE(appended);
  }
  answer("", 255);
  // When the caller gives no error string, a failure is not reported and nothing is thrown.
  EXPECT_NO_THROW(fq::chooseFolder(backend_, nullptr, "Texture folder"));  // no error text asked
}

// The message names the program by its file name only, followed by the system's error text.
// confirmReplace treats a failed start as No, and showError returns without throwing.
TEST_F(ZenityDialogs, MissingZenityIsReported) {
  const fq::DialogBackend missing = fq::zenityDialogBackend(tree_.root() / "no-zenity");
  std::string error;
  EXPECT_EQ(fq::chooseFolder(missing, nullptr, "Export folder", &error), std::nullopt);
  EXPECT_EQ(error,
            std::string(kFailed) + "no-zenity could not be started: No such file or directory");
  EXPECT_FALSE(fq::confirmReplace(missing, nullptr, "/a.png"));
  EXPECT_NO_THROW(missing.showError("t", "x"));
}

// A real hidden window acts as the owner. Its native id goes into --attach, right after --modal.
TEST_F(ZenityDialogs, DialogsAttachToTheOwnerWindow) {
  fq::GlfwContext owner(fq::createGlfwWindow(16, 16, "owner", false, true));
  const std::string id = fq::nativeWindowId(owner.window);
  ASSERT_FALSE(id.empty());
  answer("/x\n", 0);
  fq::chooseFolder(backend_, owner.window, "Export folder");
  EXPECT_EQ(recorded(), (Args{"--file-selection", "--directory", "--modal", "--attach=" + id,
                              "--title=Export folder"}));
  fq::confirmReplace(backend_, owner.window, "/a.png");
  // Index 3 is the position --attach takes, after --question, --no-markup and --modal.
  EXPECT_EQ(recorded().at(3), "--attach=" + id);
}

}  // namespace
