// Writes where the system lacks what they use first: a file system without
// unnamed files (an O_TMPFILE open fails) and one without renameat2's
// RENAME_NOREPLACE (it fails with EINVAL). This program defines open and
// renameat2 itself; the core, a static library, is linked to these, which
// fail as told below and otherwise make the system call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/file_bytes.h"
#include "core/stop_signals.h"
#include "tests/core/temp_folder_test.h"
#include "tests/message_of.h"

namespace {

// The errno of every O_TMPFILE open; 0 lets them through.
std::atomic<int> unnamedFileError{EOPNOTSUPP};
// Whether renameat2 fails with EINVAL, as where RENAME_NOREPLACE is unknown.
std::atomic<bool> noRenameWithoutReplacing{false};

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
  return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned flags) noexcept {
  if (noRenameWithoutReplacing) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

namespace {

namespace fs = std::filesystem;

using fwtest::messageOf;

class WriteFallbacks : public fwtest::TempFolderTest {
 protected:
  void TearDown() override {
    unnamedFileError = EOPNOTSUPP;
    noRenameWithoutReplacing = false;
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

// Without renameat2's RENAME_NOREPLACE the rename is a link and a removal:
// a name that exists is never replaced, and a free one is taken.
TEST_F(WriteFallbacks, RenamingWithoutReplacingByALinkKeepsAnExistingName) {
  noRenameWithoutReplacing = true;
  const fs::path from = folder_ / "from";
  const fs::path taken = folder_ / "taken";
  fw::writeFileBytes(from, {1});
  fw::writeFileBytes(taken, {2});
  EXPECT_EQ(fw::renameWithoutReplacing(from, taken), std::errc::file_exists);
  EXPECT_EQ(fw::readFileBytes(from), std::vector<uint8_t>{1});
  EXPECT_EQ(fw::readFileBytes(taken), std::vector<uint8_t>{2});

  const fs::path free = folder_ / "free";
  EXPECT_EQ(fw::renameWithoutReplacing(from, free), std::error_code());
  EXPECT_EQ(entries(), (std::set<std::string>{"free", "taken"}));
  EXPECT_EQ(fw::readFileBytes(free), std::vector<uint8_t>{1});

  // A file that may not replace is placed the same way: a name taken after
  // it was prepared is kept.
  const fs::path late = folder_ / "late";
  fw::PreparedFile file = fw::prepareFileBytes(late, {3}, fw::WriteMode::KeepExisting);
  fw::writeFileBytes(late, {4});
  EXPECT_FALSE(file.place());
  EXPECT_EQ(fw::readFileBytes(late), std::vector<uint8_t>{4});
  EXPECT_EQ(entries(), (std::set<std::string>{"free", "late", "taken"}));
}

}  // namespace
