// Preloaded into a program by the end-to-end tests: a stop by a signal at a
// chosen step of a file write, on a disk that may be slow. The variables
// that choose it:
//   BRINDLEMOOR_TEST_STOP_AT      the step:
//     open     the open that creates an unnamed or temporary file returned
//     write    a piece of a temporary file is about to be written; the
//              signal goes to the thread writing it
//     fsync    the file holds all its bytes and is being flushed
//     link     a temporary name was just linked to an unnamed file
//     rename   a temporary name is about to be renamed into place
//     reserve  the exclusive create of a name that is no temporary one (the
//              target's name reserved) returned
//     placed   the link or rename that put a file under its target's name
//              returned; the signal goes to the thread that made the call,
//              so that it is taken as soon as that thread lets it in
//     folder-sync  the flush of a folder returned
//     done     the batch's last line ("done: ...") was handed to standard
//              output; the signal goes to the thread that wrote it
//     usage    a text holding "usage: " (the usage line that --help
//              prints, or that a bad command line gets) was handed to
//              standard output or standard error; the signal goes to the
//              thread that wrote it
//     teardown  a GLFW window was destroyed (glfwDestroyWindow returned),
//              as the program tears its GL context down to end
//   BRINDLEMOOR_TEST_STOP_COUNT   at which time the step comes (1 if unset)
//   BRINDLEMOOR_TEST_STOP_SIGNAL  the signal sent to the process (SIGTERM)
//   BRINDLEMOOR_TEST_STOP_TWICE   when set, the signal is sent once more as
//     soon as a thread has taken the first, and the step goes on once a
//     thread has taken that one too
//   BRINDLEMOOR_TEST_SLOW_SECONDS  when set, the step is that slow: the
//     signal goes to the process, to be taken by another thread, and the
//     call returns that many seconds later
//   BRINDLEMOOR_TEST_NO_UNNAMED_FILES  when set, opens of unnamed files
//     fail with EOPNOTSUPP, as on a file system without them
//   BRINDLEMOOR_TEST_NO_HARD_LINKS  when set, renames with flags fail with
//     EINVAL and links with EPERM, as on FAT through FUSE
//   BRINDLEMOOR_TEST_FOLDER_SYNC_ERROR  when set, the errno that every
//     flush of a folder fails with
//   BRINDLEMOOR_TEST_SLOW_FOLDER_SYNCS  when set, every flush of a folder
//     takes that many seconds more, as on a slow USB stick
//   BRINDLEMOOR_TEST_COUNT_FOLDER_SYNCS  when set, the program's last line
//     on standard error is "stop_in_write: N folder flushes"
//   BRINDLEMOOR_TEST_COUNT_FOLDER_OPENS  when set, the program's last line
//     on standard error is "stop_in_write: N folder opens"
//   BRINDLEMOOR_TEST_COUNT_STATS  when set, the program's last line on
//     standard error is "stop_in_write: N stat calls": the status queries
//     by path (stat, lstat, fstatat, statx and their 64-bit names)
//   BRINDLEMOOR_TEST_FAIL_ALLOCATION  "NAME:K" or "NAME:K:M": on the
//     thread that put the map of file name NAME in place, the K-th
//     allocation (operator new) after that, and the M - 1 after it (M 1 if
//     unset), fail with std::bad_alloc, as when memory runs out
//   BRINDLEMOOR_TEST_FAIL_ALLOCATIONS  "THREADS:K" or "THREADS:K:M", THREADS
//     main (the main thread) or others (every other thread, counted
//     together): of those BRINDLEMOOR_TEST_COUNT_ALLOCATIONS counts, the
//     K-th allocation (operator new) on those threads, and the M - 1 after
//     it (M 1 if unset), fail with std::bad_alloc
//   BRINDLEMOOR_TEST_COUNT_ALLOCATIONS  when set, the program's last lines
//     on standard error are "stop_in_write: N allocations on the main
//     thread" and "stop_in_write: N allocations on other threads", counted
//     from the moment the first map is put in place
//   BRINDLEMOOR_TEST_COUNT_ALLOCATIONS_FROM  "folder-flush": the two above
//     count from the moment the first flush of a folder has returned
//     instead
//   BRINDLEMOOR_TEST_CLOSE_WINDOW  when set, a GLFW window asks to close
//     once its first frame is shown (glfwSwapBuffers), as the window
//     manager's close request does, so that a desktop program ends on its
//     own
//   BRINDLEMOOR_TEST_LOG  when set, the file to which these events are
//     appended, one line each, in the order they happen:
//       placed D:I NAME   a link or rename put a file under its target's
//                         name NAME, in the folder of device D, inode I
//       folder-flush D:I  the flush of that folder begins
//       line TEXT         a line that starts with "wrote " is being handed
//                         to standard output
// What this library does itself allocates nothing that the failures or
// the allocation counts see. Only the program's own allocations fail or
// count, those its executable makes directly or through the C++ library:
// the GL driver's shader compiler (LLVM, on the thread that draws) cannot
// take a bad_alloc thrown through it (it is left holding its locks, or
// crashes later), and ends the process itself when memory runs out.
// Once the signal is sent, a thread that holds it blocked goes on with its
// step (the signal waits for it); any other goes on once a thread has taken
// the signal, as a call in progress would. A removal of a name whose file
// this process holds open once a stop has begun, which damages FAT through
// FUSE, is told on standard error by a line that starts with kRemovedOpen.
// The system calls are made directly, so nothing of the program's own
// libraries is bypassed twice; the standard output's lines are seen where
// the C++ library hands them to the C library's fwrite.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr char kRemovedOpen[] = "stop_in_write: removed while open: ";

// Set while this library does work of its own on the thread: its
// allocations neither fail nor count.
thread_local int ownWork = 0;

struct OwnWork {
  OwnWork() { ++ownWork; }
  ~OwnWork() { --ownWork; }
  OwnWork(const OwnWork&) = delete;
  OwnWork& operator=(const OwnWork&) = delete;
};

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

std::atomic<bool> stopSent{false};

void send(int signal, bool toThisThread) {
  stopSent = true;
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

int slowSeconds() {
  return std::atoi(variable("BRINDLEMOOR_TEST_SLOW_SECONDS"));
}

// Counts the step; at the chosen time, sends the signal.
void reached(const char* step, bool toThisThread = false) {
  static std::atomic<int> times{0};
  if (!stopsAt(step)) return;
  const int count = std::atoi(variable("BRINDLEMOOR_TEST_STOP_COUNT"));
  if (++times != (count > 0 ? count : 1)) return;
  const int signal = stopSignal();
  const int slow = slowSeconds();
  toThisThread = toThisThread && slow == 0;
  send(signal, toThisThread);
  if (isSet("BRINDLEMOOR_TEST_STOP_TWICE")) {
    waitUntilTaken(signal);
    send(signal, toThisThread);
    waitUntilTaken(signal);
  }
  if (slow > 0) {
    const timespec wait{slow, 0};
    ::nanosleep(&wait, nullptr);
  }
  sigset_t blocked;
  if (pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, signal) == 1)
    return;
  waitUntilTaken(signal);
}

// Whether this process holds the file of that name open.
bool isOpenHere(int folder, const char* path) {
  struct stat named {};
  if (::fstatat(folder, path, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode))
    return false;
  for (int fd = 0; fd < 1024; ++fd) {
    struct stat held {};
    if (::fstat(fd, &held) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      return true;
  }
  return false;
}

std::atomic<int> folderFlushes{0};
std::atomic<int> folderOpens{0};
std::atomic<int> statCalls{0};

// Set once the allocations are counted (BRINDLEMOOR_TEST_COUNT_ALLOCATIONS_FROM:
// the first map put in place, or the first folder flush); those counted from
// then on, on the main thread and on the others.
std::atomic<bool> counting{false};
std::atomic<long> mainThreadAllocations{0};
std::atomic<long> otherThreadAllocations{0};

// The count, as the line "stop_in_write: N <what>" on standard error, when
// the variable asks for it.
void tellCount(const char* variableName, long count, const char* what) {
  if (!isSet(variableName)) return;
  const std::string line = "stop_in_write: " + std::to_string(count) + " " + what + "\n";
  (void)::syscall(SYS_write, STDERR_FILENO, line.data(), line.size());
}

__attribute__((destructor)) void tellCounts() {
  const OwnWork own;
  tellCount("BRINDLEMOOR_TEST_COUNT_FOLDER_SYNCS", folderFlushes.load(), "folder flushes");
  tellCount("BRINDLEMOOR_TEST_COUNT_FOLDER_OPENS", folderOpens.load(), "folder opens");
  tellCount("BRINDLEMOOR_TEST_COUNT_STATS", statCalls.load(), "stat calls");
  tellCount("BRINDLEMOOR_TEST_COUNT_ALLOCATIONS", mainThreadAllocations.load(),
            "allocations on the main thread");
  tellCount("BRINDLEMOOR_TEST_COUNT_ALLOCATIONS", otherThreadAllocations.load(),
            "allocations on other threads");
}

// A removal of an open file's name once the signal is sent is told.
void removing(int folder, const char* path) {
  if (!stopSent || !isOpenHere(folder, path)) return;
  const std::string line = std::string(kRemovedOpen) + path + "\n";
  (void)::syscall(SYS_write, STDERR_FILENO, line.data(), line.size());
}

// The step, on the thread that writes it, when a text handed to standard
// output holds the mark.
void reachedWhenHolding(const void* data, size_t size, const char* mark, const char* step) {
  if (::memmem(data, size, mark, std::strlen(mark)) != nullptr) reached(step, true);
}

// The allocations left on this thread until the first that fails (0 when
// none does), and how many fail from there.
thread_local int allocationsBeforeFailure = 0;
thread_local int failingAllocations = 0;

// Once the map named in BRINDLEMOOR_TEST_FAIL_ALLOCATION is in place, its
// thread's K-th allocation from then on is made to fail, and the M - 1
// after it.
void armAllocationFailure(const char* target) {
  if (!isSet("BRINDLEMOOR_TEST_FAIL_ALLOCATION")) return;
  const std::string plan = variable("BRINDLEMOOR_TEST_FAIL_ALLOCATION");
  const size_t first = plan.find(':');
  const char* slash = std::strrchr(target, '/');
  if (first == std::string::npos || plan.compare(0, first, slash ? slash + 1 : target) != 0) return;
  const size_t second = plan.find(':', first + 1);
  failingAllocations = second != std::string::npos ? std::atoi(plan.c_str() + second + 1) : 1;
  allocationsBeforeFailure = std::atoi(plan.c_str() + first + 1);
}

bool namedAllocationFails() {
  if (allocationsBeforeFailure == 0 || --allocationsBeforeFailure > 0) return false;
  if (--failingAllocations > 0) allocationsBeforeFailure = 1;
  return true;
}

// BRINDLEMOOR_TEST_FAIL_ALLOCATIONS, read without allocating: on which
// threads, and the numbers of the allocations that fail there, [first,
// first + count).
struct AllocationFailures {
  bool set = false;
  bool onMainThread = false;
  long first = 0;
  long count = 0;
};

AllocationFailures readAllocationFailures() {
  AllocationFailures failures;
  const char* plan = variable("BRINDLEMOOR_TEST_FAIL_ALLOCATIONS");
  const char* colon = std::strchr(plan, ':');
  if (colon == nullptr) return failures;
  failures.onMainThread = std::strncmp(plan, "main:", 5) == 0;
  char* end = nullptr;
  failures.first = std::strtol(colon + 1, &end, 10);
  failures.count = *end == ':' ? std::strtol(end + 1, nullptr, 10) : 1;
  failures.set = failures.first > 0 && failures.count > 0;
  return failures;
}

bool countsFromFolderFlushes() {
  return std::strcmp(variable("BRINDLEMOOR_TEST_COUNT_ALLOCATIONS_FROM"), "folder-flush") == 0;
}

bool onMainThread() {
  thread_local const bool main = ::syscall(SYS_gettid) == ::getpid();
  return main;
}

// Counts the allocation from the first map placed on; whether it is one
// that BRINDLEMOOR_TEST_FAIL_ALLOCATIONS makes fail.
bool countedAllocationFails() {
  if (!counting.load()) return false;
  static const AllocationFailures failures = readAllocationFailures();
  const bool main = onMainThread();
  const long number = (main ? mainThreadAllocations : otherThreadAllocations).fetch_add(1) + 1;
  return failures.set && failures.onMainThread == main && number >= failures.first &&
         number < failures.first + failures.count;
}

// The load address of the object (executable or library) that holds the
// code address; 0 when none does.
uintptr_t objectOf(const void* address) {
  Dl_info info;
  return ::dladdr(address, &info) != 0 ? reinterpret_cast<uintptr_t>(info.dli_fbase) : 0;
}

uintptr_t programObject() {
  static const uintptr_t object = objectOf(reinterpret_cast<const void*>(::getauxval(AT_ENTRY)));
  return object;
}

uintptr_t ownObject() {
  static const uintptr_t object = objectOf(reinterpret_cast<const void*>(&objectOf));
  return object;
}

uintptr_t cxxLibraryObject() {
  static const uintptr_t object = objectOf(::dlsym(RTLD_DEFAULT, "_ZSt9terminatev"));
  return object;
}

// Walks up from an allocation through this library and the C++ library
// to the first frame outside both: whether it is the program's.
_Unwind_Reason_Code towardsTheCaller(_Unwind_Context* context, void* result) {
  const uintptr_t object = objectOf(reinterpret_cast<const void*>(_Unwind_GetIP(context)));
  if (object == ownObject() || object == cxxLibraryObject()) return _URC_NO_REASON;
  *static_cast<bool*>(result) = object == programObject();
  return _URC_END_OF_STACK;
}

// Whether the allocation whose operator new returns to `caller` is made
// for the program's own code.
bool madeByTheProgram(const void* caller) {
  if (objectOf(caller) == programObject()) return true;
  bool program = false;
  _Unwind_Backtrace(towardsTheCaller, &program);
  return program;
}

bool allocationFails(const void* caller) {
  if (ownWork > 0 || (!counting.load() && allocationsBeforeFailure == 0) ||
      !madeByTheProgram(caller))
    return false;
  const bool named = namedAllocationFails();
  return countedAllocationFails() || named;
}

// The event log (BRINDLEMOOR_TEST_LOG): each event is one write on a
// descriptor that appends, so that the events of threads never mix.
int eventLog() {
  static const int fd =
      isSet("BRINDLEMOOR_TEST_LOG")
          ? static_cast<int>(::syscall(SYS_openat, AT_FDCWD, variable("BRINDLEMOOR_TEST_LOG"),
                                       O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644))
          : -1;
  return fd;
}

void logEvent(const std::string& event) {
  const int fd = eventLog();
  if (fd < 0) return;
  const std::string line = event + "\n";
  (void)::syscall(SYS_write, fd, line.data(), line.size());
}

// A folder by its device and inode, "D:I".
std::string identity(const struct stat& folder) {
  return std::to_string(folder.st_dev) + ":" + std::to_string(folder.st_ino);
}

// The folder that the name, relative to `folder`, is in, and the name.
void logPlaced(int folder, const char* to) {
  if (eventLog() < 0) return;
  const char* slash = std::strrchr(to, '/');
  const std::string parent = slash == nullptr ? std::string(".")
                             : slash == to    ? std::string("/")
                                              : std::string(to, slash);
  struct stat info {};
  if (::fstatat(folder, parent.c_str(), &info, 0) != 0) return;
  logEvent("placed " + identity(info) + " " + (slash != nullptr ? slash + 1 : to));
}

void logFolderFlush(const struct stat& folder) {
  if (eventLog() >= 0) logEvent("folder-flush " + identity(folder));
}

// A "wrote" line as the C++ library hands it to standard output.
void logLine(const void* data, size_t size, FILE* stream) {
  constexpr char kWrote[] = "wrote ";
  if (stream != stdout || eventLog() < 0 || size < sizeof kWrote - 1 ||
      std::memcmp(data, kWrote, sizeof kWrote - 1) != 0)
    return;
  logEvent("line " + std::string(static_cast<const char*>(data), size));
}

// A call that put a file under its target's name: one from a temporary
// name or an unnamed file's, to a name that is no temporary one.
void placedWhen(int result, const char* from, int toFolder, const char* to) {
  if (result == 0 && !isTemporaryName(to) &&
      (isTemporaryName(from) || std::strncmp(from, "/proc/self/fd/", 14) == 0)) {
    logPlaced(toFolder, to);
    reached("placed", true);
    armAllocationFailure(to);
    if (!countsFromFolderFlushes()) counting = true;
  }
}

// The failure a call that FAT through FUSE lacks gives there.
int lacking(int error) {
  errno = error;
  return -1;
}

int openFile(int folder, const char* path, int flags, mode_t mode) {
  const OwnWork own;
  if (isUnnamedOpen(flags) && isSet("BRINDLEMOOR_TEST_NO_UNNAMED_FILES"))
    return lacking(EOPNOTSUPP);
  const int fd = static_cast<int>(::syscall(SYS_openat, folder, path, flags, mode));
  if (fd >= 0 && (flags & O_DIRECTORY) != 0 && !isUnnamedOpen(flags)) ++folderOpens;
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

// Memory that runs out where BRINDLEMOOR_TEST_FAIL_ALLOCATION says; any
// other allocation is the next library's.
void* operator new(std::size_t size) {
  using New = void* (*)(std::size_t);
  static const auto next = reinterpret_cast<New>(::dlsym(RTLD_NEXT, "_Znwm"));
  if (allocationFails(__builtin_return_address(0))) throw std::bad_alloc();
  return next(size);
}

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
  const OwnWork own;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    logFolderFlush(info);
    ++folderFlushes;
    const timespec slow{std::atoi(variable("BRINDLEMOOR_TEST_SLOW_FOLDER_SYNCS")), 0};
    if (slow.tv_sec > 0) ::nanosleep(&slow, nullptr);
    const int error = std::atoi(variable("BRINDLEMOOR_TEST_FOLDER_SYNC_ERROR"));
    if (error > 0) return lacking(error);
    const int result = static_cast<int>(::syscall(SYS_fsync, fd));
    if (countsFromFolderFlushes()) counting = true;
    reached("folder-sync");
    return result;
  }
  if (isOurFile(fd)) reached("fsync");
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

ssize_t write(int fd, const void* data, size_t size) {
  const OwnWork own;
  if (fd > STDERR_FILENO && isOurFile(fd)) reached("write", true);
  return ::syscall(SYS_write, fd, data, size);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
  const OwnWork own;
  using Fwrite = size_t (*)(const void*, size_t, size_t, FILE*);
  static const auto next = reinterpret_cast<Fwrite>(::dlsym(RTLD_NEXT, "fwrite"));
  logLine(data, size * count, stream);
  const size_t written = next(data, size, count, stream);
  if (stream == stdout) reachedWhenHolding(data, size * count, "done: ", "done");
  if (stream == stdout || stream == stderr)
    reachedWhenHolding(data, size * count, "usage: ", "usage");
  return written;
}

int unlink(const char* path) noexcept {
  const OwnWork own;
  removing(AT_FDCWD, path);
  return static_cast<int>(::syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

int unlinkat(int folder, const char* path, int flags) noexcept {
  const OwnWork own;
  if ((flags & AT_REMOVEDIR) == 0) removing(folder, path);
  return static_cast<int>(::syscall(SYS_unlinkat, folder, path, flags));
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept {
  const OwnWork own;
  if (isSet("BRINDLEMOOR_TEST_NO_HARD_LINKS")) return lacking(EPERM);
  const int result = static_cast<int>(::syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
  if (result == 0 && isTemporaryName(to)) reached("link");
  placedWhen(result, from, toFolder, to);
  return result;
}

int link(const char* from, const char* to) noexcept {
  return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
              unsigned flags) noexcept {
  const OwnWork own;
  if (isTemporaryName(from)) reached("rename");
  if (flags != 0 && isSet("BRINDLEMOOR_TEST_NO_HARD_LINKS")) return lacking(EINVAL);
  const int result =
      static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
  placedWhen(result, from, toFolder, to);
  return result;
}

int rename(const char* from, const char* to) noexcept {
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
}

// The status queries by path, counted. On 64-bit Linux stat and stat64
// are one structure and one system call.
int fstatat(int folder, const char* path, struct stat* info, int flags) noexcept {
  ++statCalls;
  return static_cast<int>(::syscall(SYS_newfstatat, folder, path, info, flags));
}

int fstatat64(int folder, const char* path, struct stat64* info, int flags) noexcept {
  ++statCalls;
  return static_cast<int>(::syscall(SYS_newfstatat, folder, path, info, flags));
}

int stat(const char* path, struct stat* info) noexcept {
  return fstatat(AT_FDCWD, path, info, 0);
}

int stat64(const char* path, struct stat64* info) noexcept {
  return fstatat64(AT_FDCWD, path, info, 0);
}

int lstat(const char* path, struct stat* info) noexcept {
  return fstatat(AT_FDCWD, path, info, AT_SYMLINK_NOFOLLOW);
}

int lstat64(const char* path, struct stat64* info) noexcept {
  return fstatat64(AT_FDCWD, path, info, AT_SYMLINK_NOFOLLOW);
}

int statx(int folder, const char* path, int flags, unsigned mask, struct statx* info) noexcept {
  ++statCalls;
  return static_cast<int>(::syscall(SYS_statx, folder, path, flags, mask, info));
}

// The GLFW calls of the programs' windows, passed on to the library.
struct GLFWwindow;

void glfwDestroyWindow(GLFWwindow* window) {
  const OwnWork own;
  using Destroy = void (*)(GLFWwindow*);
  static const auto next = reinterpret_cast<Destroy>(::dlsym(RTLD_NEXT, "glfwDestroyWindow"));
  next(window);
  reached("teardown");
}

void glfwSwapBuffers(GLFWwindow* window) {
  const OwnWork own;
  using Swap = void (*)(GLFWwindow*);
  using SetClose = void (*)(GLFWwindow*, int);
  static const auto next = reinterpret_cast<Swap>(::dlsym(RTLD_NEXT, "glfwSwapBuffers"));
  static const auto setClose =
      reinterpret_cast<SetClose>(::dlsym(RTLD_NEXT, "glfwSetWindowShouldClose"));
  next(window);
  if (isSet("BRINDLEMOOR_TEST_CLOSE_WINDOW")) setClose(window, 1);
}

}  // extern "C"
