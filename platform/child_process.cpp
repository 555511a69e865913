/*
 * Runs a program with posix_spawnp, with standard input on /dev/null and its outputs on two pipes.
 * It reads both pipes with poll until the child closes them, and only then reaps the child with
 * waitpid, so a child that fills a pipe cannot block forever.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace fq {

namespace {

// Both ends of a pipe, closed with the object.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    // O_CLOEXEC keeps these descriptors out of the child, so only the dup2 copies on 1 and 2
    // survive exec. If pipe2 fails, both ends stay -1 and ok() is false.
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return read >= 0; }
  void closeRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

// Reads what is there; false at the end of the stream.
bool readSome(int fd, std::string& into) {
  std::array<char, 4096> buffer;
  const ssize_t n = ::read(fd, buffer.data(), buffer.size());
  // An interrupted or would-block read counts as not ended, so drain polls again.
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  // room is zero once the limit is reached, so later data is read and dropped; e.g. with 1048570
  // bytes kept and 4096 read, only 6 are appended.
  const std::size_t room = kMaxProgramOutput - std::min(into.size(), kMaxProgramOutput);
  into.append(buffer.data(), std::min(static_cast<std::size_t>(n), room));
  return true;
}

// Reads both streams until the program has closed them.
void drain(Pipe& out, Pipe& err, ProgramRun& run) {
  while (out.read >= 0 || err.read >= 0) {
    // A closed stream has fd -1, which poll ignores, so one loop handles either stream ending
    // first.
    std::array<pollfd, 2> fds{{{out.read, POLLIN, 0}, {err.read, POLLIN, 0}}};
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Any revents, including a hang-up, leads to a read; only end of stream or a hard read error
    // closes that end.
    if (fds[0].revents != 0 && !readSome(out.read, run.output)) out.closeRead();
    if (fds[1].revents != 0 && !readSome(err.read, run.errors)) err.closeRead();
  }
}

void waitFor(pid_t pid, ProgramRun& run) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return;
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
}

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& argv) {
  ProgramRun run;
  if (argv.empty()) {
    run.startError = "no program given";
    return run;
  }
  Pipe out, err;
  if (!out.ok() || !err.ok()) {
    run.startError = std::strerror(errno);
    return run;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  // The program ignores SIGPIPE (platform/standard_streams.h); a helper
  // gets the default back, as an ignored signal stays ignored across exec.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write ends must be closed before draining, or the pipes would never reach end of
  // stream.
  out.closeWrite();
  err.closeWrite();
  if (failed != 0) {
    run.startError = std::strerror(failed);
    return run;
  }
  run.started = true;
  drain(out, err, run);
  waitFor(pid, run);
  return run;
}

}  // namespace fq
