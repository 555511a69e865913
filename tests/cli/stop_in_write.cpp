// Preloaded into a program by the end-to-end tests: a stop by a signal at a
// chosen step of a file write. The variables that choose it:
//   BRINDLEMOOR_TEST_STOP_AT      the step:
//     open     the open that creates an unnamed or temporary file returned
//     fsync    the file holds all its bytes and is being flushed
//     link     a temporary name was just linked to an unnamed file
//     rename   a temporary name is about to be renamed into place
//     reserve  the exclusive create of a name that is no temporary one (the
//              target's name reserved) returned
//     placed   the link or rename that put a file under its target's name
//              returned; the signal goes to the thread that made the call,
//              so that it is taken as soon as that thread lets it in
//   BRINDLEMOOR_TEST_STOP_COUNT   at which time the step comes (1 if unset)
//   BRINDLEMOOR_TEST_STOP_SIGNAL  the signal sent to the process (SIGTERM)
//   BRINDLEMOOR_TEST_STOP_TWICE   when set, the signal is sent once more as
//     soon as a thread has taken the first, and the step goes on once a
//     thread has taken that one too
//   BRINDLEMOOR_TEST_NO_UNNAMED_FILES  when set, opens of unnamed files
//     fail with EOPNOTSUPP, as on a file system without them
//   BRINDLEMOOR_TEST_NO_HARD_LINKS  when set, renames with flags fail with
//     EINVAL and links with EPERM, as on FAT through FUSE
// Once the signal is sent, a thread that holds it blocked goes on with its
// step (the signal waits for it); any other waits for the signal to end the
// process. The system calls are made directly, so nothing of the program's
// own libraries is bypassed twice.

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool stopsAt(const char* step) {
  return std::strcmp(variable("BRINDLEMOOR_TEST_STOP_AT"), step) == 0;
}

int stopSignal() {
  const int number = std::atoi(variable("BRINDLEMOOR_TEST_STOP_SIGNAL"));
  return number > 0 ? number : SIGTERM;
}

// Whether the path names one of this process's temporary files,
// ".<name>.tmp<pid>-<n>".
bool isTemporaryName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  const std::string mark = ".tmp" + std::to_string(::getpid()) + "-";
  return name[0] == '.' && std::strstr(name, mark.c_str()) != nullptr;
}

bool isUnnamedOpen(int flags) {
  return (flags & O_TMPFILE) == O_TMPFILE;
}

// An open file of ours: unnamed (no link), or under a temporary name.
bool isOurFile(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 0) return true;
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
  if (size <= 0) return false;
  target[size] = '\0';
  return isTemporaryName(target);
}

bool isSet(const char* name) {
  return *variable(name) != '\0';
}

void send(int signal, bool toThisThread) {
  if (toThisThread)
    ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), signal);
  else
    ::kill(::getpid(), signal);
}

bool isPending(int signal) {
  sigset_t pending;
  return sigpending(&pending) == 0 && sigismember(&pending, signal) == 1;
}

// Waits, a few seconds at most, until a thread has taken the signal.
void waitUntilTaken(int signal) {
  const timespec step{0, 1000000};
  for (int i = 0; i < 3000 && isPending(signal); ++i) ::nanosleep(&step, nullptr);
}

// Counts the step; at the chosen time, sends the signal.
void reached(const char* step, bool toThisThread = false) {
  static std::atomic<int> times{0};
  if (!stopsAt(step)) return;
  const int count = std::atoi(variable("BRINDLEMOOR_TEST_STOP_COUNT"));
  if (++times != (count > 0 ? count : 1)) return;
  const int signal = stopSignal();
  send(signal, toThisThread);
  if (isSet("BRINDLEMOOR_TEST_STOP_TWICE")) {
    waitUntilTaken(signal);
    send(signal, toThisThread);
    waitUntilTaken(signal);
  }
  sigset_t blocked;
  if (pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, signal) == 1)
    return;
  for (;;) ::pause();
}

// A call that put a file under its target's name: one from a temporary
// name or an unnamed file's, to a name that is no temporary one.
void placedWhen(int result, const char* from, const char* to) {
  if (result == 0 && !isTemporaryName(to) &&
      (isTemporaryName(from) || std::strncmp(from, "/proc/self/fd/", 14) == 0))
    reached("placed", true);
}

// The failure a call that FAT through FUSE lacks gives there.
int lacking(int error) {
  errno = error;
  return -1;
}

int openFile(int folder, const char* path, int flags, mode_t mode) {
  if (isUnnamedOpen(flags) && isSet("BRINDLEMOOR_TEST_NO_UNNAMED_FILES"))
    return lacking(EOPNOTSUPP);
  const int fd = static_cast<int>(::syscall(SYS_openat, folder, path, flags, mode));
  if (fd >= 0 && (isUnnamedOpen(flags) || ((flags & O_CREAT) != 0 && isTemporaryName(path))))
    reached("open");
  if (fd >= 0 && (flags & O_EXCL) != 0 && !isUnnamedOpen(flags) && !isTemporaryName(path))
    reached("reserve");
  return fd;
}

mode_t modeArgument(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || isUnnamedOpen(flags) ? va_arg(arguments, mode_t) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openFile(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openFile(AT_FDCWD, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openFile(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openFile(folder, path, flags, mode);
}

int fsync(int fd) {
  if (isOurFile(fd)) reached("fsync");
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept {
  if (isSet("BRINDLEMOOR_TEST_NO_HARD_LINKS")) return lacking(EPERM);
  const int result = static_cast<int>(::syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
  if (result == 0 && isTemporaryName(to)) reached("link");
  placedWhen(result, from, to);
  return result;
}

int link(const char* from, const char* to) noexcept {
  return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
              unsigned flags) noexcept {
  if (isTemporaryName(from)) reached("rename");
  if (flags != 0 && isSet("BRINDLEMOOR_TEST_NO_HARD_LINKS")) return lacking(EINVAL);
  const int result =
      static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
  placedWhen(result, from, to);
  return result;
}

int rename(const char* from, const char* to) noexcept {
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
}

}  // extern "C"
