/*
 * Runs a program as a child process for the command-line tests and collects its output and how it
 * ended. runProcess connects standard output, standard error and standard input to pipes and reads
 * both output pipes until they close. runOnTerminal runs the child on a pseudo-terminal and types
 * one answer when a prompt appears. Both paths build argv through argvOf, set up the child in
 * execChild, and reap it in finish. A child whose output stalls past kProcessTimeoutMs is killed,
 * and the run throws.
 */
#include "tests/cli/cli_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace fwtest {

namespace {

// The argv pointers point into `storage`, so the caller must keep `storage` alive and unchanged
// until execv. argv[0] is the program path, which execv also uses as the file to run, and the list
// ends with a null pointer.
std::vector<char*> argvOf(const ProcessSetup& setup, std::vector<std::string>& storage,
                          const std::vector<std::string>& args) {
  storage.clear();
  storage.push_back(setup.program.string());
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

// In the child: the working folder, the environment, then the program.
[[noreturn]] void execChild(const ProcessSetup& setup, std::vector<char*>& argv) {
  // _exit rather than exit keeps the forked copy from running the test program's exit handlers;
  // 127 is the code a shell uses for a command it could not run.
  if (!setup.workingFolder.empty() && chdir(setup.workingFolder.c_str()) != 0) _exit(127);
  for (const std::string& name : setup.unset) unsetenv(name.c_str());
  for (const auto& [name, value] : setup.set) setenv(name.c_str(), value.c_str(), 1);
  // The groups are dropped before setgid, and setgid comes before setuid, because once the user id
  // has changed the process no longer has the right to change its groups.
  if (setup.user &&
      (setgroups(0, nullptr) != 0 || setgid(*setup.user) != 0 || setuid(*setup.user) != 0))
    _exit(127);
  // runProcess may have ignored SIGPIPE in this process, and an ignored signal stays ignored
  // across exec, so the child gets the default back.
  signal(SIGPIPE, SIG_DFL);
  execv(argv[0], argv.data());
  _exit(127);
}

ProcessResult finish(pid_t pid, ProcessResult result) {
  int status = 0;
  // waitpid is retried when a signal interrupts it; exitCode stays -1 unless the child exited
  // normally.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// Reads the descriptors until both reach their end.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  // `open` counts the descriptors still being read: both, one, or none when the caller passes -1
  // for both.
  int open = (outFd >= 0) + (errFd >= 0);
  if (outFd < 0) fds[0].fd = -1;
  while (open > 0) {
    // A poll error or timeout throws; the caller kills the child.
    if (poll(fds, 2, kProcessTimeoutMs) <= 0) throw std::runtime_error("the program hung");
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

// Fills the pipe through its write end; returns the bytes written.
size_t fillPipe(int writeEnd) {
  const int flags = fcntl(writeEnd, F_GETFL);
  // Writing in non-blocking mode stops at the first write that would block, when the pipe is full.
  // The old flags are then restored so the child's own writes block.
  fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK);
  const std::string filler(4096, 'x');
  size_t filled = 0;
  ssize_t n;
  while ((n = write(writeEnd, filler.data(), filler.size())) > 0) filled += static_cast<size_t>(n);
  fcntl(writeEnd, F_SETFL, flags);
  return filled;
}

// What is in the pipe now, after the first `skipped` bytes.
std::string readWhatIsThere(int readEnd, size_t skipped) {
  fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) | O_NONBLOCK);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(readEnd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(n));
  close(readEnd);
  // The first `skipped` bytes are the filler, so only what the child wrote after it is returned.
  return text.size() > skipped ? text.substr(skipped) : std::string();
}

}  // namespace

ProcessResult runProcess(const ProcessSetup& setup, const std::vector<std::string>& args) {
  std::vector<std::string> storage;
  std::vector<char*> argv = argvOf(setup, storage, args);
  int outPipe[2], errPipe[2], inPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0 || pipe(inPipe) != 0)
    throw std::runtime_error("pipe failed");
  // Closing the read end early makes the child's writes to that pipe fail with EPIPE or SIGPIPE.
  if (setup.closedOutput) close(outPipe[0]);
  if (setup.closedErrors) close(errPipe[0]);
  const size_t filler = setup.fullErrors ? fillPipe(errPipe[1]) : 0;
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    if (setup.input)
      dup2(inPipe[0], STDIN_FILENO);
    else
      close(STDIN_FILENO);
    // Descriptors 0 to 2 are skipped in case pipe() returned one of them, which would undo the
    // dup2 above.
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]})
      if (fd > STDERR_FILENO) close(fd);
    if (setup.closedStdout) close(STDOUT_FILENO);
    execChild(setup, argv);
  }
  // The parent closes its copies of the write ends so that drain sees end of file once the child
  // exits.
  close(outPipe[1]);
  close(errPipe[1]);
  close(inPipe[0]);
  if (setup.input) {
    const std::string& text = *setup.input;
    // SIGPIPE is ignored so that a child that exits without reading makes this write fail instead
    // of killing the test. That failure is not treated as an error.
    signal(SIGPIPE, SIG_IGN);
    if (!text.empty() && write(inPipe[1], text.data(), text.size()) < 0) {
    }
  }
  close(inPipe[1]);
  ProcessResult result;
  // With fullErrors the error pipe is read only after the child ends, because reading it earlier
  // would unblock the child.
  const bool errorsRead = !setup.closedErrors && !setup.fullErrors;
  try {
    drain(setup.closedOutput ? -1 : outPipe[0], errorsRead ? errPipe[0] : -1, result.out,
          result.err);
  } catch (...) {
    kill(pid, SIGKILL);
    finish(pid, result);
    throw;
  }
  result = finish(pid, result);
  if (setup.fullErrors) result.err = readWhatIsThere(errPipe[0], filler);
  return result;
}

ProcessResult runOnTerminal(const ProcessSetup& setup, const std::vector<std::string>& args,
                            const std::string& prompt, const std::string& answer) {
  std::vector<std::string> storage;
  std::vector<char*> argv = argvOf(setup, storage, args);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) execChild(setup, argv);
  ProcessResult result;
  bool answered = false;
  for (;;) {
    pollfd fd = {master, POLLIN, 0};
    if (poll(&fd, 1, kProcessTimeoutMs) <= 0) {
      kill(pid, SIGKILL);
      finish(pid, result);
      throw std::runtime_error("the program hung; it printed: " + result.out);
    }
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    // Any read result of zero or less ends the loop, including a read error.
    if (n <= 0) break;  // EIO once the child has closed the terminal
    result.out.append(buffer, static_cast<size_t>(n));
    // The prompt is searched for in all output so far, so a prompt split across two reads is still
    // found; the answer is sent only once.
    if (!answered && result.out.find(prompt) != std::string::npos) {
      const std::string line = answer + "\n";
      if (write(master, line.data(), line.size()) < 0) break;
      answered = true;
    }
  }
  close(master);
  return finish(pid, result);
}

}  // namespace fwtest
