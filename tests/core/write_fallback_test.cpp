// Writes where the system lacks what they use first: a file system without
// unnamed files (an O_TMPFILE open fails), one without renameat2's
// RENAME_NOREPLACE (it fails with EINVAL) and one without hard links (FAT:
// link and linkat fail with EPERM); and stops that come while a disk is
// slow. This program defines open, close, write, unlink, renameat2,
// rename, link, linkat, fsync, stat and fstat itself; the core, a static
// library, is linked to these, which fail or stop as told below, record the
// calls that place a file and flush a folder, and otherwise make the system
// call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/file_bytes.h"
#include "core/stop_signals.h"
#include "core/temp_files.h"
#include "tests/core/stop_test_threads.h"
#include "tests/core/temp_folder_test.h"
#include "tests/message_of.h"

namespace {

// The errno of every O_TMPFILE open; 0 lets them through.
std::atomic<int> unnamedFileError{EOPNOTSUPP};
// Whether renameat2 fails with EINVAL, as where RENAME_NOREPLACE is unknown.
std::atomic<bool> noRenameWithoutReplacing{false};
// Whether link and linkat fail with EPERM, as on FAT.
std::atomic<bool> noHardLinks{false};
// The errno of an fsync of a folder, of every folder or only of the one of
// that inode; 0 lets it through.
std::atomic<int> folderSyncError{0};
std::atomic<ino_t> failingFolder{0};
// How the next exclusive create of a name that is not a temporary one (a
// reservation), the next rename, folder flush, or write or flush of a
// temporary file is stopped. The slow steps send the stop, and take far
// longer than a stop waits for a line output. RenameThenHold renames, sends
// the stop and, once it has begun, holds the thread as soon as its section
// ends, before its next step, as a thread may be held up anywhere.
enum class StopAt {
  Nothing,
  Reservation,
  Rename,
  SlowRename,
  RenameThenHold,
  SlowFolderFlush,
  TemporaryWrite,
  TemporaryFlush,
};
std::atomic<StopAt> stopAt{StopAt::Nothing};
// Whether the stop goes to the thread at the step rather than the process.
std::atomic<bool> stopThisThread{false};
constexpr std::chrono::milliseconds kLineWait{100};
constexpr std::chrono::milliseconds kSlowStep = 10 * kLineWait;
// How long a flush takes on the slow disk once a stop has begun.
constexpr std::chrono::milliseconds kSlowFlush{200};
// The errno of the next rename; 0 lets it through.
std::atomic<int> renameError{0};
// The errno of the close of the next reservation; 0 lets it through.
std::atomic<int> reservationCloseError{0};
std::atomic<int> reservationFd{-1};
// How a stopped child ends when a stop removed the name of a file this
// process still held open, or the file was written on after the stop
// beyond the write under way, or that write was more than a piece of a
// long file (kMostBytesAfterTheStop).
constexpr int kRemovedWhileOpen = 4;
constexpr int kWrittenAfterTheStop = 5;
// What the write of a temporary under way when a stop comes may hold: a
// piece of the file, a small part of a long one.
constexpr size_t kMostBytesAfterTheStop = size_t{1} << 20;
// A folder that the seams put on a second disk, by its real device and
// inode (0: none): stat and fstat report it with another device and the
// inode of a folder on the first, as two disks' folders may share an inode
// number.
std::atomic<dev_t> secondDiskDevice{0};
std::atomic<ino_t> secondDiskInode{0};
std::atomic<ino_t> sharedInode{0};

// The calls that place a file, open an unnamed one and flush a folder while
// recording, in order, and the inode of the last folder flushed.
std::atomic<bool> recording{false};
std::vector<std::string> calls;
std::atomic<ino_t> flushedFolder{0};

void record(const char* call) {
  if (recording) calls.push_back(call);
}

// Whether the stop comes at this step: once.
bool stopsAt(StopAt step) {
  return stopAt.compare_exchange_strong(step, StopAt::Nothing);
}

void sendStop() {
  if (stopThisThread)
    ::raise(SIGTERM);
  else
    ::kill(::getpid(), SIGTERM);
}

void holdThisThreadForTheEnd(int) {
  fwtest::waitForTheEnd();
}

// Sends the stop and, once it has begun, holds this thread as soon as it
// leaves its section: SIGUSR1, raised now and held off until the section
// gives the thread its mask back, waits in its handler for the process to
// end.
void stopAndHoldAtTheSectionsEnd() {
  sendStop();
  fwtest::waitForStopToBegin();
  struct sigaction hold {};
  hold.sa_handler = holdThisThreadForTheEnd;
  sigemptyset(&hold.sa_mask);
  ::sigaction(SIGUSR1, &hold, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ::raise(SIGUSR1);
}

bool isTemporaryName(const char* path) {
  return std::strstr(path, ".tmp") != nullptr;
}

// Whether the descriptor is open on a temporary file. Async-signal-safe.
bool isTemporaryFile(int fd) {
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t size = ::readlink(link, target, sizeof target - 1);
  if (size <= 0) return false;
  target[size] = '\0';
  return isTemporaryName(target);
}

// Whether this process holds the file of that name open. Async-signal-safe.
bool isOpenHere(const char* path) {
  struct stat named {};
  if (::lstat(path, &named) != 0 || !S_ISREG(named.st_mode)) return false;
  for (int fd = 0; fd < 1024; ++fd) {
    struct stat held {};
    if (::fstat(fd, &held) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      return true;
  }
  return false;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  if ((flags & O_TMPFILE) == O_TMPFILE && unnamedFileError != 0) {
    errno = unnamedFileError;
    return -1;
  }
  const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
  if (fd >= 0 && (flags & O_TMPFILE) == O_TMPFILE) record("open unnamed");
  if (fd >= 0 && (flags & O_EXCL) != 0 && !isTemporaryName(path)) {
    reservationFd = fd;
    // The stop comes while the thread holds it off: it ends the process
    // once the section is over.
    if (stopsAt(StopAt::Reservation)) ::raise(SIGTERM);
  }
  return fd;
}

// A close that fails still closes the descriptor, as on Linux.
extern "C" int close(int fd) {
  int reservation = fd;
  const bool failing = fd >= 0 && reservationFd.compare_exchange_strong(reservation, -1) &&
                       reservationCloseError != 0;
  const int result = static_cast<int>(::syscall(SYS_close, fd));
  if (!failing) return result;
  errno = reservationCloseError.exchange(0);
  return -1;
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  if (isTemporaryFile(fd)) {
    if (fw::stopRequested()) ::_exit(kWrittenAfterTheStop);
    if (stopsAt(StopAt::TemporaryWrite)) {
      sendStop();
      fwtest::waitForStopToBegin();
      if (size > kMostBytesAfterTheStop) ::_exit(kWrittenAfterTheStop);
    }
  }
  return ::syscall(SYS_write, fd, data, size);
}

// Only the stop removes names once it has begun.
extern "C" int unlink(const char* path) noexcept {
  if (fw::stopRequested() && isOpenHere(path)) ::_exit(kRemovedWhileOpen);
  return static_cast<int>(::syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned flags) noexcept {
  record("renameat2");
  if (noRenameWithoutReplacing) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

// A stop at a rename removes every recorded name there and ends the
// process, as a stop that did not wait for the section would: until the
// rename, the records name every file. A slow rename renames, and the stop
// comes before it returns.
extern "C" int rename(const char* from, const char* to) noexcept {
  record("rename");
  if (stopsAt(StopAt::Rename)) {
    fw::removeRecordedTemporaryFiles();
    ::_exit(0);
  }
  if (const int error = renameError.exchange(0)) {
    errno = error;
    return -1;
  }
  const int result = static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
  if (stopsAt(StopAt::SlowRename)) {
    sendStop();
    std::this_thread::sleep_for(kSlowStep);
  }
  if (stopsAt(StopAt::RenameThenHold)) stopAndHoldAtTheSectionsEnd();
  return result;
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to,
                      int flags) noexcept {
  record("link");
  if (noHardLinks) {
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
}

extern "C" int link(const char* from, const char* to) noexcept {
  return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

namespace {

int fsyncFolder(int fd, ino_t inode) {
  record("flush folder");
  flushedFolder = inode;
  if (folderSyncError != 0 && (failingFolder == 0 || failingFolder == inode)) {
    errno = folderSyncError;
    return -1;
  }
  if (!stopsAt(StopAt::SlowFolderFlush)) return static_cast<int>(::syscall(SYS_fsync, fd));
  sendStop();
  std::this_thread::sleep_for(kSlowStep);
  const int result = static_cast<int>(::syscall(SYS_fsync, fd));
  const char text[] = "flushed\n";
  (void)::syscall(SYS_write, STDERR_FILENO, text, sizeof text - 1);
  return result;
}

}  // namespace

// On the slow disk a temporary's flush takes a while once a stop has begun.
extern "C" int fsync(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) return fsyncFolder(fd, info.st_ino);
  if (isTemporaryFile(fd)) {
    if (stopsAt(StopAt::TemporaryFlush)) {
      sendStop();
      fwtest::waitForStopToBegin();
    }
    if (fw::stopRequested()) std::this_thread::sleep_for(kSlowFlush);
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

void putOnTheSecondDisk(struct stat& info) {
  if (secondDiskInode == 0 || info.st_dev != secondDiskDevice || info.st_ino != secondDiskInode)
    return;
  info.st_dev += 1;
  info.st_ino = sharedInode;
}

}  // namespace

extern "C" int stat(const char* path, struct stat* info) noexcept {
  const int result = static_cast<int>(::syscall(SYS_newfstatat, AT_FDCWD, path, info, 0));
  if (result == 0) putOnTheSecondDisk(*info);
  return result;
}

extern "C" int fstat(int fd, struct stat* info) noexcept {
  const int result = static_cast<int>(::syscall(SYS_fstat, fd, info));
  if (result == 0) putOnTheSecondDisk(*info);
  return result;
}

namespace {

namespace fs = std::filesystem;

using fwtest::messageOf;

class WriteFallbacks : public fwtest::TempFolderTest {
 protected:
  void TearDown() override {
    unnamedFileError = EOPNOTSUPP;
    noRenameWithoutReplacing = false;
    noHardLinks = false;
    folderSyncError = 0;
    failingFolder = 0;
    stopAt = StopAt::Nothing;
    stopThisThread = false;
    renameError = 0;
    reservationCloseError = 0;
    secondDiskInode = 0;
    recording = false;
    calls.clear();
    fwtest::TempFolderTest::TearDown();
  }

  // A folder of that name, made in the test's folder.
  fs::path madeFolder(const char* name) const {
    const fs::path folder = folder_ / name;
    fs::create_directories(folder);
    return folder;
  }

  static ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
  }

  // What flushes.check says of a target whose folder's flush failed with
  // EIO, or did not fail.
  static std::string checked(const fs::path& target, bool failed) {
    return failed ? "failed writing '" + target.string() + "': Input/output error" : "(no error)";
  }

  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.insert(entry.path().filename().string());
    return names;
  }

  // The folder flushes made while files are put in place together, and in
  // all once the group's flush after them has run.
  struct FolderFlushCounts {
    std::ptrdiff_t whilePlacing = 0;
    std::ptrdiff_t inAll = 0;
  };

  // Writes the byte anew as each target, puts every file in place through
  // the flushes and then flushes them, counting the folder flushes.
  template <size_t N>
  FolderFlushCounts placeTogether(const fs::path (&targets)[N], uint8_t byte,
                                  fw::FolderFlushes& flushes, const std::string& what) {
    std::vector<fw::PreparedFile> files;
    for (const fs::path& target : targets) {
      fs::remove(target);
      files.push_back(fw::prepareFileBytes(target, {byte}));
    }
    const auto folderFlushes = [] {
      return std::count(calls.begin(), calls.end(), "flush folder");
    };
    calls.clear();
    recording = true;
    for (fw::PreparedFile& file : files) EXPECT_TRUE(file.place(flushes)) << what;
    FolderFlushCounts counts;
    counts.whilePlacing = folderFlushes();
    flushes.flush();
    recording = false;
    counts.inAll = folderFlushes();
    return counts;
  }

  // On a disk without hard links nor RENAME_NOREPLACE, a stop coming at the
  // step while `put` puts the bytes {6, 7} in place as map.png: the process
  // ends by the stop's signal and map.png stays, whole, alone.
  void expectAStopWithoutHardLinksToKeepTheMap(StopAt step,
                                               const std::function<void(const fs::path&)>& put) {
    const fs::path target = folder_ / "map.png";
    EXPECT_EXIT(
        {
          ::alarm(30);
          fw::removeTemporaryFilesOnStop(nullptr, kLineWait);
          fwtest::startSignalTaker();
          noRenameWithoutReplacing = true;
          noHardLinks = true;
          stopAt = step;
          put(target);
          fwtest::waitForTheEnd();
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(entries(), std::set<std::string>{"map.png"});
    EXPECT_EQ(fw::readFileBytes(target), (std::vector<uint8_t>{6, 7}));
  }

  // The bytes written to a file beside map.png on a thread of their own, a
  // stop coming at the step, taken by the writer or by the test's thread:
  // the process ends by the stop's signal and leaves nothing behind.
  void expectAStopInTheWriteToLeaveNothing(const std::vector<uint8_t>& bytes, StopAt step,
                                           bool onTheWriter, const char* what) {
    EXPECT_EXIT(
        {
          ::alarm(30);
          fw::removeTemporaryFilesOnStop();
          stopAt = step;
          stopThisThread = onTheWriter;
          std::thread([&] {
            try {
              fw::prepareFileBytes(folder_ / "map.png", bytes);
            } catch (const std::exception&) {
              // The write given up for the stop.
            }
          }).join();
          fwtest::waitForTheEnd();
        },
        ::testing::KilledBySignal(SIGTERM), "")
        << what;
    EXPECT_EQ(entries(), std::set<std::string>{}) << what;
  }
};

// Each reason a system gives for having no unnamed files leads to a named
// temporary beside the target, which becomes the target.
TEST_F(WriteFallbacks, EachLackOfUnnamedFilesFallsBackToANamedTemporary) {
  for (const int error : {EOPNOTSUPP, EISDIR, EINVAL}) {
    unnamedFileError = error;
    const fs::path target = folder_ / "map.png";
    fs::remove(target);
    fw::PreparedFile file = fw::prepareFileBytes(target, {4, 5});
    const std::set<std::string> whilePrepared = entries();
    ASSERT_EQ(whilePrepared.size(), 1u) << error;
    EXPECT_EQ(whilePrepared.begin()->rfind(".map.png.tmp" + std::to_string(::getpid()) + "-", 0),
              0u)
        << *whilePrepared.begin();
    EXPECT_TRUE(file.place());
    EXPECT_EQ(entries(), std::set<std::string>{"map.png"}) << error;
    EXPECT_EQ(fw::readFileBytes(target), (std::vector<uint8_t>{4, 5}));
  }
}

// Any other failure of the open is the write's failure, and nothing is made.
TEST_F(WriteFallbacks, OtherOpenFailuresAreReported) {
  unnamedFileError = ENOSPC;
  const fs::path target = folder_ / "map.png";
  EXPECT_EQ(messageOf([&] { fw::writeFileBytes(target, {1}); }),
            "cannot open '" + target.string() + "' for writing: No space left on device");
  EXPECT_EQ(entries(), std::set<std::string>{});
}

// A stop by any stop signal while a file waits under its temporary name
// removes the temporary.
TEST_F(WriteFallbacks, AStopRemovesThePreparedTemporary) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          ::alarm(30);
          fw::removeTemporaryFilesOnStop();
          fw::PreparedFile file = fw::prepareFileBytes(folder_ / "map.png", {1, 2});
          ::raise(signal);
          fwtest::waitForTheEnd();
        },
        ::testing::KilledBySignal(signal), "");
    EXPECT_EQ(entries(), std::set<std::string>{}) << signal;
  }
}

// Without renameat2's RENAME_NOREPLACE the rename is a link and a removal,
// and without hard links too (FAT) a rename over a reservation of the name:
// a name that exists is never replaced, and a free one is taken.
TEST_F(WriteFallbacks, RenamingWithoutReplacingKeepsAnExistingName) {
  noRenameWithoutReplacing = true;
  for (const bool hardLinks : {true, false}) {
    SCOPED_TRACE(hardLinks ? "by a link" : "over a reservation");
    noHardLinks = !hardLinks;
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const fs::path from = folder_ / "from";
    const fs::path taken = folder_ / "taken";
    fw::writeFileBytes(from, {1});
    fw::writeFileBytes(taken, {2});
    const fs::perms mode = fs::status(from).permissions();
    EXPECT_EQ(fw::renameWithoutReplacing(from, taken), std::errc::file_exists);
    EXPECT_EQ(fw::readFileBytes(from), std::vector<uint8_t>{1});
    EXPECT_EQ(fw::readFileBytes(taken), std::vector<uint8_t>{2});

    const fs::path free = folder_ / "free";
    EXPECT_EQ(fw::renameWithoutReplacing(from, free), std::error_code());
    EXPECT_EQ(entries(), (std::set<std::string>{"free", "taken"}));
    EXPECT_EQ(fw::readFileBytes(free), std::vector<uint8_t>{1});
    EXPECT_EQ(fs::status(free).permissions(), mode);

    // A file that may not replace is placed the same way: a name taken
    // after it was prepared is kept.
    const fs::path late = folder_ / "late";
    fw::PreparedFile file = fw::prepareFileBytes(late, {3}, fw::WriteMode::KeepExisting);
    fw::writeFileBytes(late, {4});
    EXPECT_FALSE(file.place());
    EXPECT_EQ(fw::readFileBytes(late), std::vector<uint8_t>{4});
    EXPECT_EQ(entries(), (std::set<std::string>{"free", "late", "taken"}));

    const fs::path fresh = folder_ / "fresh";
    EXPECT_TRUE(fw::writeFileBytes(fresh, {5}, fw::WriteMode::KeepExisting));
    EXPECT_EQ(fw::readFileBytes(fresh), std::vector<uint8_t>{5});
    EXPECT_EQ(entries(), (std::set<std::string>{"free", "fresh", "late", "taken"}));
  }
}

// Without hard links, a rename over the reservation that fails, or a
// reservation whose close fails, gives the reservation back: the name stays
// free and the file keeps its own. An empty file under the name would pass
// for the map.
TEST_F(WriteFallbacks, AFailedRenameOverAReservationLeavesNoReservation) {
  noRenameWithoutReplacing = true;
  noHardLinks = true;
  const fs::path from = folder_ / "from";
  fw::writeFileBytes(from, {1});
  for (std::atomic<int>* failure : {&renameError, &reservationCloseError}) {
    SCOPED_TRACE(failure == &renameError ? "the rename fails" : "the reservation's close fails");
    *failure = EIO;
    EXPECT_EQ(fw::renameWithoutReplacing(from, folder_ / "map.png"),
              std::error_code(EIO, std::generic_category()));
    EXPECT_EQ(entries(), std::set<std::string>{"from"});
    EXPECT_EQ(fw::readFileBytes(from), std::vector<uint8_t>{1});
  }
}

// Without hard links a stop while the target's name is reserved leaves no
// empty reservation and no temporary: one that comes meanwhile waits for
// the file to be in place, and until the rename both names are recorded.
TEST_F(WriteFallbacks, AStopWhileANameIsReservedLeavesNoReservation) {
  const fs::path target = folder_ / "map.png";
  for (const bool handlerWaits : {true, false}) {
    SCOPED_TRACE(handlerWaits ? "the stop waits" : "the names removed before the rename");
    fs::remove(target);
    auto writeStopped = [&] {
      ::alarm(30);
      fw::removeTemporaryFilesOnStop();
      noRenameWithoutReplacing = true;
      noHardLinks = true;
      stopAt = handlerWaits ? StopAt::Reservation : StopAt::Rename;
      fw::writeFileBytes(target, {6, 7}, fw::WriteMode::KeepExisting);
      fwtest::waitForTheEnd();
    };
    if (handlerWaits) {
      EXPECT_EXIT(writeStopped(), ::testing::KilledBySignal(SIGTERM), "");
      EXPECT_EQ(entries(), std::set<std::string>{"map.png"});
      EXPECT_EQ(fw::readFileBytes(target), (std::vector<uint8_t>{6, 7}));
    } else {
      EXPECT_EXIT(writeStopped(), ::testing::ExitedWithCode(0), "");
      EXPECT_EQ(entries(), std::set<std::string>{});
    }
  }
}

// Each way of placing a file, in either mode: the folder is flushed after
// the call that puts the name in it, and before the place returns; the
// file went the way the case says (an unnamed file, or not).
TEST_F(WriteFallbacks, TheFolderIsFlushedOnceTheNameIsInIt) {
  struct Case {
    const char* what;
    bool unnamedFiles, hardLinks;
  };
  const Case cases[] = {
      {"unnamed files", true, true},
      {"named temporaries", false, true},
      {"named temporaries without hard links", false, false},
  };
  struct stat folder {};
  ASSERT_EQ(::stat(folder_.c_str(), &folder), 0);
  for (const Case& c : cases) {
    for (const fw::WriteMode mode : {fw::WriteMode::Replace, fw::WriteMode::KeepExisting}) {
      const std::string what =
          std::string(c.what) + (mode == fw::WriteMode::Replace ? ", replacing" : ", keeping");
      unnamedFileError = c.unnamedFiles ? 0 : EOPNOTSUPP;
      noRenameWithoutReplacing = !c.hardLinks;
      noHardLinks = !c.hardLinks;
      const fs::path target = folder_ / "map.png";
      fs::remove(target);
      calls.clear();
      flushedFolder = 0;
      recording = true;
      fw::PreparedFile file = fw::prepareFileBytes(target, {8}, mode);
      EXPECT_TRUE(file.place()) << what;
      recording = false;
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "open unnamed"), c.unnamedFiles ? 1 : 0)
          << what;
      ASSERT_GE(calls.size(), 2u) << what;
      EXPECT_EQ(calls.back(), "flush folder") << what;
      const std::string placing = calls[calls.size() - 2];
      EXPECT_TRUE(placing == "link" || placing == "rename" || placing == "renameat2")
          << what << ": " << placing;
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "flush folder"), 1) << what;
      EXPECT_EQ(flushedFolder, folder.st_ino) << what;
      EXPECT_EQ(fw::readFileBytes(target), std::vector<uint8_t>{8}) << what;
    }
  }
}

// A folder that cannot be flushed fails the write, though the file is in
// place: its name may not outlast a power cut. A file system that cannot
// flush a folder at all (EINVAL) fails nothing.
TEST_F(WriteFallbacks, AFailedFlushOfTheFolderFailsTheWrite) {
  const fs::path target = folder_ / "map.png";
  for (const int error : {EIO, EINVAL}) {
    folderSyncError = error;
    for (const int unnamed : {0, EOPNOTSUPP}) {
      unnamedFileError = unnamed;
      const std::vector<uint8_t> bytes = {static_cast<uint8_t>(unnamed == 0 ? 1 : 2)};
      EXPECT_EQ(messageOf([&] { fw::writeFileBytes(target, bytes); }),
                checked(target, error != EINVAL));
      EXPECT_EQ(fw::readFileBytes(target), bytes);
      EXPECT_EQ(entries(), std::set<std::string>{"map.png"});
    }
  }
}

// Files put in place together flush each of their folders once, after the
// last of them is in place; a folder reached by two paths is one folder. A
// folder whose flush fails fails the files placed into it, and only those.
TEST_F(WriteFallbacks, FilesPlacedTogetherFlushEachFolderOnce) {
  const fs::path one = madeFolder("one");
  const fs::path two = madeFolder("two");
  fs::create_directory_symlink(one, folder_ / "also-one");
  const fs::path targets[] = {one / "a.png", folder_ / "also-one" / "b.png", two / "c.png",
                              one / "d.png"};
  for (const int error : {0, EIO}) {
    for (const int unnamed : {0, EOPNOTSUPP}) {
      const std::string what = std::string(error == 0 ? "flushed" : "two fails") +
                               (unnamed == 0 ? ", unnamed files" : ", named temporaries");
      unnamedFileError = unnamed;
      folderSyncError = error;
      failingFolder = inodeOf(two);
      fw::FolderFlushes flushes;
      const FolderFlushCounts counts = placeTogether(targets, 3, flushes, what);
      EXPECT_EQ(counts.whilePlacing, 0) << what;
      EXPECT_EQ(counts.inAll, 2) << what;
      for (const fs::path& target : targets) {
        const bool fails = error != 0 && target.parent_path() == two;
        EXPECT_EQ(messageOf([&] { flushes.check(target); }), checked(target, fails)) << what;
        EXPECT_EQ(fw::readFileBytes(target), std::vector<uint8_t>{3}) << what;
      }
    }
  }
}

// A group that takes over a file's folders puts the file's maps under the
// group's own folders whatever order the file met them in: the flush that
// fails fails the maps placed into that folder, by the group or by the
// file, and only those; each folder is flushed once for both.
TEST_F(WriteFallbacks, FoldersTakenOverInAnotherOrderKeepTheirOwnFlushes) {
  const fs::path one = madeFolder("one");
  const fs::path two = madeFolder("two");
  folderSyncError = EIO;
  failingFolder = inodeOf(two);
  const auto placeAll = [](std::initializer_list<fs::path> targets, fw::FolderFlushes& flushes) {
    for (const fs::path& target : targets)
      EXPECT_TRUE(fw::prepareFileBytes(target, {4}).place(flushes)) << target;
  };
  fw::FolderFlushes group;
  fw::FolderFlushes file;
  calls.clear();
  recording = true;
  placeAll({one / "a.png", two / "b.png"}, group);
  placeAll({two / "c.png", one / "d.png"}, file);
  group.takeOver(file);
  group.flush();
  recording = false;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "flush folder"), 2);
  for (const fs::path& target : {one / "a.png", two / "b.png", two / "c.png", one / "d.png"}) {
    EXPECT_EQ(messageOf([&] { group.check(target); }), checked(target, target.parent_path() == two))
        << target;
  }
}

// However long the rename over a reservation takes on a disk without hard
// links, a stop that comes meanwhile lets it finish: the reservation has
// become the file by then, which stays whole.
TEST_F(WriteFallbacks, ASlowRenameOverAReservationIsLetFinish) {
  expectAStopWithoutHardLinksToKeepTheMap(StopAt::SlowRename, [](const fs::path& target) {
    fw::writeFileBytes(target, {6, 7}, fw::WriteMode::KeepExisting);
  });
}

// However long the folder's flush takes, a stop that comes meanwhile lets
// it finish (the seam says "flushed"), and a placing in a section of the
// caller's lets its line be written too: the file stays, and its line is
// out.
TEST_F(WriteFallbacks, ASlowFolderFlushIsLetFinishWithItsLine) {
  const fs::path target = folder_ / "map.png";
  for (const bool withLine : {false, true}) {
    for (const int unnamed : {0, EOPNOTSUPP}) {
      const std::string what = std::string(withLine ? "with its line" : "alone") +
                               (unnamed == 0 ? ", unnamed files" : ", named temporaries");
      EXPECT_EXIT(
          {
            ::alarm(30);
            fw::removeTemporaryFilesOnStop(nullptr, kLineWait);
            fwtest::startSignalTaker();
            unnamedFileError = unnamed;
            fw::PreparedFile file = fw::prepareFileBytes(target, {9});
            stopAt = StopAt::SlowFolderFlush;
            if (withLine) {
              const fw::StopDeferral placing;
              file.place();
              const fw::LineOutput line;
              const char text[] = "wrote map.png\n";
              (void)::write(STDERR_FILENO, text, sizeof text - 1);
            } else {
              file.place();
            }
            fwtest::waitForTheEnd();
          },
          ::testing::KilledBySignal(SIGTERM),
          ::testing::Eq(std::string(withLine ? "flushed\nwrote map.png\n" : "flushed\n")))
          << what;
      EXPECT_EQ(entries(), std::set<std::string>{"map.png"}) << what;
      EXPECT_EQ(fw::readFileBytes(target), std::vector<uint8_t>{9}) << what;
      fs::remove(target);
    }
  }
}

// Where the file system has no unnamed files, a stop removes no temporary
// while it is still open (FAT through FUSE garbles a file that loses its
// name while open): the thread writing it, whether or not it took the
// signal, stops at the next chunk, or finishes its flush, and closes it,
// and the stop waits for that. The seams end the child with a code of their
// own for a removal of an open file's name and for a write after the stop.
TEST_F(WriteFallbacks, AStopRemovesNoTemporaryWhileItIsOpen) {
  struct Case {
    const char* what;
    StopAt step;
    bool onTheWriter;
  };
  const Case cases[] = {
      {"while written, the stop taken by another thread", StopAt::TemporaryWrite, false},
      {"while written, the stop taken by the writer", StopAt::TemporaryWrite, true},
      {"while flushed, the stop taken by another thread", StopAt::TemporaryFlush, false},
      {"while flushed, the stop taken by the writer", StopAt::TemporaryFlush, true},
  };
  // Several chunks of a write.
  const std::vector<uint8_t> bytes(size_t{3} << 18, 7);
  for (const Case& c : cases)
    expectAStopInTheWriteToLeaveNothing(bytes, c.step, c.onTheWriter, c.what);
}

// Without hard links, a stop that comes once the rename over a reservation
// has made the reservation the file keeps the file, even when the thread
// goes no further than the end of its section: the reservation's record is
// given back in the section, so the stop never takes the file for a
// temporary of its own.
TEST_F(WriteFallbacks, AStopJustAfterTheRenameOverAReservationKeepsTheFile) {
  const fs::path from = folder_ / "from";
  fw::writeFileBytes(from, {6, 7});
  expectAStopWithoutHardLinksToKeepTheMap(StopAt::RenameThenHold, [&from](const fs::path& target) {
    fw::renameWithoutReplacing(from, target);
  });
}

// A long temporary is written in pieces, and a stop that comes while one
// is written lets no more of the file be written than that piece, however
// slow the disk: the seams end the child with a code of their own for
// more than a sixteenth of the file written once the stop has begun.
TEST_F(WriteFallbacks, AStopCutsALongWriteOfATemporaryBetweenPieces) {
  const std::vector<uint8_t> bytes(16 * kMostBytesAfterTheStop, 7);
  for (const bool onTheWriter : {false, true}) {
    const char* what = onTheWriter ? "the stop taken by the writer" : "taken by another thread";
    expectAStopInTheWriteToLeaveNothing(bytes, StopAt::TemporaryWrite, onTheWriter, what);
  }
}

// Folders on two disks may have the same inode number: files placed
// together in both flush both folders, each once.
TEST_F(WriteFallbacks, FoldersOnTwoDisksWithOneInodeAreFlushedApart) {
  const fs::path first = madeFolder("first");
  const fs::path second = madeFolder("second");
  struct stat firstInfo {};
  struct stat secondInfo {};
  ASSERT_EQ(::stat(first.c_str(), &firstInfo), 0);
  ASSERT_EQ(::stat(second.c_str(), &secondInfo), 0);
  secondDiskDevice = secondInfo.st_dev;
  sharedInode = firstInfo.st_ino;
  secondDiskInode = secondInfo.st_ino;
  ASSERT_EQ(::stat(second.c_str(), &secondInfo), 0);
  ASSERT_EQ(secondInfo.st_ino, firstInfo.st_ino);
  ASSERT_NE(secondInfo.st_dev, firstInfo.st_dev);
  const fs::path targets[] = {first / "a.png", second / "b.png", first / "c.png"};
  for (const int unnamed : {0, EOPNOTSUPP}) {
    const char* what = unnamed == 0 ? "unnamed files" : "named temporaries";
    unnamedFileError = unnamed;
    fw::FolderFlushes flushes;
    EXPECT_EQ(placeTogether(targets, 5, flushes, what).inAll, 2) << what;
    for (const fs::path& target : targets) {
      EXPECT_EQ(messageOf([&] { flushes.check(target); }), "(no error)") << what;
      EXPECT_EQ(fw::readFileBytes(target), std::vector<uint8_t>{5}) << what;
    }
  }
}

}  // namespace
