/*
 * Feeds argument lists to fyapp::readCommandLine and checks what it writes to its two streams, the
 * exit code it returns and the start image it picks. It also checks that helpText begins with the
 * same usage line that a wrong command line is told, names the batch program's help and ends in a
 * newline.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// An empty exitCode is the case where the reader asks for no exit, and startImage stays empty
// unless the argument is taken as an image.
struct CommandLineCase {
  std::vector<std::string> args;
  std::optional<int> exitCode;
  std::string out;
  std::string err;
  std::filesystem::path startImage;
};

TEST(CommandLine, HelpUsageAndTheStartImage) {
  const std::string usage = "usage: Brindlemoor [image.png|.tga|.jpg|.raw]\n";
  // Two arguments are a usage error whatever the first one is, so "--help rock.png" gets code 2
  // and the usage line on standard error, not the help.
  const CommandLineCase cases[] = {
      {{"--help"}, 0, fyapp::helpText(), "", {}},
      {{"-h"}, 0, fyapp::helpText(), "", {}},
      {{"a.png", "b.png"}, 2, "", usage, {}},
      {{"--help", "rock.png"}, 2, "", usage, {}},
      {{}, std::nullopt, "", "", {}},
      {{"rock.png"}, std::nullopt, "", "", "rock.png"},
      // Only the two spellings ask for help; anything else is an image.
      {{"--HELP"}, std::nullopt, "", "", "--HELP"},
      {{"./--help"}, std::nullopt, "", "", "./--help"},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
    std::ostringstream out;
    std::ostringstream err;
    const fyapp::CommandLine line = fyapp::readCommandLine(c.args, out, err);
    EXPECT_EQ(line.exitCode, c.exitCode);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
    EXPECT_EQ(line.startImage, c.startImage);
  }
}

TEST(CommandLine, HelpStartsWithTheUsageLineAndNamesTheBatchProgram) {
  const std::string help = fyapp::helpText();
  EXPECT_EQ(help.rfind("usage: Brindlemoor [image.png|.tga|.jpg|.raw]\n", 0), 0u) << help;
  EXPECT_NE(help.find("BrindlemoorCLI --help"), std::string::npos) << help;
  EXPECT_EQ(help.back(), '\n');
}

}  // namespace
