// Writes where the system lacks what they use first: a file system without
// unnamed files (an O_TMPFILE open fails), one without renameat2's
// RENAME_NOREPLACE (it fails with EINVAL) and one without hard links (FAT:
// link and linkat fail with EPERM). This program defines open, renameat2,
// rename, link, linkat and fsync itself; the core, a static library, is
// linked to these, which fail as told below, record the calls that place a
// file and flush a folder, and otherwise make the system call.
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
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/file_bytes.h"
#include "core/stop_signals.h"
#include "core/temp_files.h"
#include "tests/core/temp_folder_test.h"
#include "tests/message_of.h"

namespace {

// The errno of every O_TMPFILE open; 0 lets them through.
std::atomic<int> unnamedFileError{EOPNOTSUPP};
// Whether renameat2 fails with EINVAL, as where RENAME_NOREPLACE is unknown.
std::atomic<bool> noRenameWithoutReplacing{false};
// Whether link and linkat fail with EPERM, as on FAT.
std::atomic<bool> noHardLinks{false};
// The errno of an fsync of a folder; 0 lets it through.
std::atomic<int> folderSyncError{0};
// How the next exclusive create of a name that is not a temporary one (a
// reservation) or the next rename is stopped.
enum class StopAt { Nothing, Reservation, Rename };
std::atomic<StopAt> stopAt{StopAt::Nothing};
// The errno of the next rename; 0 lets it through.
std::atomic<int> renameError{0};

// The calls that place a file and flush a folder while recording, in order,
// and the inode of the last folder flushed.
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

bool isTemporaryName(const char* path) {
  return std::strstr(path, ".tmp") != nullptr;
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
  // The stop comes while the thread holds it off: it ends the process once
  // the section is over.
  if (fd >= 0 && (flags & O_EXCL) != 0 && !isTemporaryName(path) && stopsAt(StopAt::Reservation))
    ::raise(SIGTERM);
  return fd;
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

// A stop at a rename does what the stop handler does when it gives up
// waiting for the section in progress: it removes every recorded name and
// ends the process.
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
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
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

extern "C" int fsync(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    record("flush folder");
    flushedFolder = info.st_ino;
    if (folderSyncError != 0) {
      errno = folderSyncError;
      return -1;
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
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
    stopAt = StopAt::Nothing;
    renameError = 0;
    recording = false;
    calls.clear();
    fwtest::TempFolderTest::TearDown();
  }

  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.insert(entry.path().filename().string());
    return names;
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

// Without hard links, a rename over the reservation that fails gives the
// reservation back: the name stays free and the file keeps its own.
TEST_F(WriteFallbacks, AFailedRenameOverAReservationLeavesNoReservation) {
  noRenameWithoutReplacing = true;
  noHardLinks = true;
  const fs::path from = folder_ / "from";
  fw::writeFileBytes(from, {1});
  renameError = EIO;
  EXPECT_EQ(fw::renameWithoutReplacing(from, folder_ / "map.png"),
            std::error_code(EIO, std::generic_category()));
  EXPECT_EQ(entries(), std::set<std::string>{"from"});
  EXPECT_EQ(fw::readFileBytes(from), std::vector<uint8_t>{1});
}

// Without hard links a stop while the target's name is reserved leaves no
// empty reservation and no temporary: one that comes meanwhile waits for
// the file to be in place, and the handler, should it give up waiting, finds
// both names recorded.
TEST_F(WriteFallbacks, AStopWhileANameIsReservedLeavesNoReservation) {
  const fs::path target = folder_ / "map.png";
  for (const bool handlerWaits : {true, false}) {
    SCOPED_TRACE(handlerWaits ? "the handler waits" : "the handler gives up");
    fs::remove(target);
    auto writeStopped = [&] {
      ::alarm(30);
      fw::removeTemporaryFilesOnStop();
      noRenameWithoutReplacing = true;
      noHardLinks = true;
      stopAt = handlerWaits ? StopAt::Reservation : StopAt::Rename;
      fw::writeFileBytes(target, {6, 7}, fw::WriteMode::KeepExisting);
      ::_exit(3);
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
// the call that puts the name in it, and before the place returns.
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
      fw::PreparedFile file = fw::prepareFileBytes(target, {8}, mode);
      calls.clear();
      flushedFolder = 0;
      recording = true;
      EXPECT_TRUE(file.place()) << what;
      recording = false;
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
// place: its name may not outlast a power cut.
TEST_F(WriteFallbacks, AFailedFlushOfTheFolderFailsTheWrite) {
  folderSyncError = EIO;
  const fs::path target = folder_ / "map.png";
  for (const int unnamed : {0, EOPNOTSUPP}) {
    unnamedFileError = unnamed;
    const std::vector<uint8_t> bytes = {static_cast<uint8_t>(unnamed == 0 ? 1 : 2)};
    EXPECT_EQ(messageOf([&] { fw::writeFileBytes(target, bytes); }),
              "failed writing '" + target.string() + "': Input/output error");
    EXPECT_EQ(fw::readFileBytes(target), bytes);
    EXPECT_EQ(entries(), std::set<std::string>{"map.png"});
  }
}

}  // namespace
