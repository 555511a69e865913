#include "platform/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// In a child process: closes the descriptors, reopens, and exits with 0 when
// every closed one is /dev/null in its direction and every other one is the
// file it was. Only async-signal-safe calls run after the fork.
int reopenInChild(const std::set<int>& closed) {
  struct stat null {};
  struct stat before[3] = {};
  if (::stat("/dev/null", &null) != 0) return -1;
  for (int fd = 0; fd < 3; ++fd)
    if (::fstat(fd, &before[fd]) != 0) return -1;
  const bool closes[3] = {closed.count(0) > 0, closed.count(1) > 0, closed.count(2) > 0};
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int fd = 0; fd < 3; ++fd)
      if (closes[fd]) ::close(fd);
    fq::reopenClosedStandardStreams();
    for (int fd = 0; fd < 3; ++fd) {
      struct stat now {};
      if (::fstat(fd, &now) != 0) ::_exit(10 + fd);
      if (!sameFile(now, closes[fd] ? null : before[fd])) ::_exit(20 + fd);
      const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
      if (closes[fd] && mode != (fd == 0 ? O_RDONLY : O_WRONLY)) ::_exit(30 + fd);
    }
    ::_exit(0);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(ReopenClosedStandardStreams, ClosedOnesGetDevNullAndOpenOnesStay) {
  const std::set<int> cases[] = {{}, {0}, {1}, {2}, {0, 2}, {1, 2}, {0, 1, 2}};
  for (const std::set<int>& closed : cases) {
    std::string what;
    for (int fd : closed) what += std::to_string(fd) + " ";
    EXPECT_EQ(reopenInChild(closed), 0) << "closed: " << what;
  }
}

// A write to a pipe whose reader has gone fails with EPIPE instead of
// ending the process.
TEST(IgnoreBrokenPipes, AWriteToAClosedPipeFails) {
  EXPECT_EXIT(
      {
        fq::ignoreBrokenPipes();
        int ends[2];
        if (::pipe(ends) != 0) ::_exit(2);
        ::close(ends[0]);
        ::_exit(::write(ends[1], "x", 1) < 0 && errno == EPIPE ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
