/*
 * Tests reading a JSON file that must hold an object. A missing file reads as null. Any other
 * failure throws a runtime_error whose message is the reason. The fixture writes text into the
 * temporary folder and pulls the message out of the thrown error for exact comparison.
 */
#include "core/json_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/utf8_text.h"
#include "tests/core/temp_folder_test.h"
#include "tests/message_of.h"

namespace {

namespace fs = std::filesystem;

using fwtest::messageOf;

class JsonObjectFile : public fwtest::TempFolderTest {
 protected:
  // Each call overwrites the same file.json in binary mode, so the bytes on disk are exactly the
  // text, with no newline translation.
  fs::path write(const std::string& text) const {
    const fs::path file = folder_ / "file.json";
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  static std::string reasonOf(const fs::path& file) {
    return messageOf<std::runtime_error>([&] { fw::readJsonObjectFile(file); });
  }
};

TEST_F(JsonObjectFile, ReadsAnObjectAndNothingForAMissingFile) {
  EXPECT_EQ(fw::readJsonObjectFile(write(R"({"a": 1})"))["a"], 1);
  EXPECT_TRUE(fw::readJsonObjectFile(folder_ / "missing.json").is_null());
}

TEST_F(JsonObjectFile, AFileThatCannotBeOpenedGivesTheSystemsReason) {
  EXPECT_EQ(reasonOf(folder_), "Is a directory");
  EXPECT_EQ(reasonOf("/dev/null"), "not a regular file");
  EXPECT_EQ(reasonOf(write("[1]")), "it holds a JSON array, not an object");
}

// The parser quotes the bytes it stopped at; the reason shows them as UTF-8
// text on one line, and only the last few dozen of them.
TEST_F(JsonObjectFile, TheParsersQuoteIsShortAndValidUtf8) {
  // The lone 0xE9 byte is not valid UTF-8, so the reason must show it escaped as \xE9 rather than
  // copy it raw.
  const std::string latin1 = reasonOf(write("{\"gameDir\": \"/games/Caf\xe9\"}"));
  EXPECT_EQ(latin1.rfind("not valid JSON: ", 0), 0u) << latin1;
  EXPECT_NE(latin1.find("Caf\\xE9"), std::string::npos) << latin1;
  EXPECT_TRUE(fw::isValidUtf8(latin1)) << latin1;

  const std::string longToken =
      reasonOf(write("{\"gameDir\": \"" + std::string(200000, 'a') + "\x01\"}"));
  EXPECT_EQ(longToken.rfind("not valid JSON: ", 0), 0u) << longToken;
  EXPECT_LT(longToken.size(), 300u) << longToken;
  EXPECT_NE(longToken.find("'..." + std::string(20, 'a')), std::string::npos) << longToken;
  EXPECT_TRUE(fw::isValidUtf8(longToken)) << longToken;
  EXPECT_EQ(longToken.find('\x01'), std::string::npos) << longToken;
}

}  // namespace
