/*
 * Checks the help text against a golden file, line by line and then as a whole, checks its line
 * endings and two strings it must not contain, and checks the version text.
 */
#include "cli/help_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(HelpText, MatchesTheGoldenTextWholly) {
  // readText yields an empty string when the file can't be opened, which the assertion below
  // catches.
  const std::string golden = readText(std::string(BRINDLEMOOR_TEST_DATA) + "/help.txt");
  ASSERT_FALSE(golden.empty());
  const std::string help = fwrun::helpText();
  // Line by line first, so a difference names its line.
  const std::vector<std::string> expected = linesOf(golden);
  const std::vector<std::string> actual = linesOf(help);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(actual[i], expected[i]) << "line " << i + 1;
  // The whole-text comparison also catches what the line split hides, such as a different final
  // line feed.
  EXPECT_EQ(help, golden);
}

TEST(HelpText, EndsWithOneLineFeedAndHasNoCarriageReturn) {
  const std::string help = fwrun::helpText();
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help.back(), '\n');
  EXPECT_EQ(help.find('\r'), std::string::npos);
  EXPECT_EQ(help.find("-?"), std::string::npos);
  EXPECT_EQ(help.find("hexrallyStyle"), std::string::npos);
}

TEST(HelpText, VersionText) {
  EXPECT_EQ(fwrun::versionText(), "BrindlemoorCLI 1.0.0");
}

}  // namespace
