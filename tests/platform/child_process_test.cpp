// Helper processes: arguments as they are, both output streams, exit
// codes and signals, and a bounded answer.

#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

TEST(RunProgram, PassesArgumentsWithoutAShell) {
  const fq::ProgramRun run =
      fq::runProgram({"/bin/sh", "-c", "printf '%s|' \"$@\"; echo oops >&2; exit 3", "sh", "a b",
                      "$HOME", "*", "\n"});
  EXPECT_TRUE(run.started);
  EXPECT_EQ(run.output, "a b|$HOME|*|\n|");
  EXPECT_EQ(run.errors, "oops\n");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.signal, 0);
}

TEST(RunProgram, ReadsNothingFromTheTerminal) {
  const fq::ProgramRun run = fq::runProgram({"cat"});
  EXPECT_TRUE(run.started);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exitCode, 0);
}

TEST(RunProgram, KeepsAtMostTheOutputLimit) {
  const fq::ProgramRun run = fq::runProgram({"head", "-c", "3000000", "/dev/zero"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output.size(), fq::kMaxProgramOutput);
}

TEST(RunProgram, ReportsSignalsAndMissingPrograms) {
  const fq::ProgramRun killed = fq::runProgram({"/bin/sh", "-c", "kill -9 $$"});
  EXPECT_TRUE(killed.started);
  EXPECT_EQ(killed.exitCode, -1);
  EXPECT_EQ(killed.signal, 9);

  const fq::ProgramRun missing = fq::runProgram({"/nonexistent/zenity"});
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.startError, "No such file or directory");
  EXPECT_FALSE(fq::runProgram({}).started);
}

// The programs ignore SIGPIPE (fq::ignoreBrokenPipes); a helper they run
// gets its default action back, as an ignored signal stays ignored across
// exec.
TEST(RunProgram, AHelperGetsTheDefaultActionOfSigpipeBack) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction saved {};
  sigaction(SIGPIPE, &ignore, &saved);
  const fq::ProgramRun run = fq::runProgram({"/bin/sh", "-c", "kill -PIPE $$; exit 0"});
  sigaction(SIGPIPE, &saved, nullptr);
  EXPECT_EQ(run.signal, SIGPIPE);
}

}  // namespace
