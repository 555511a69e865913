#include "tests/unprivileged.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace fwtest {

namespace fs = std::filesystem;

namespace {

// Prints each failure of the child's body to standard error, in place of
// the usual printer: the child's test results are lost with it, and its
// output is what the parent's shows of them.
class FailurePrinter : public ::testing::EmptyTestEventListener {
 public:
  bool failed() const { return failed_; }

 private:
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed()) return;
    failed_ = true;
    std::fprintf(stderr, "%s:%d: Failure as the user %u\n%s\n",
                 result.file_name() != nullptr ? result.file_name() : "?", result.line_number(),
                 kUnprivilegedId, result.message());
  }

  bool failed_ = false;
};

// A fresh folder under parent, made by the user that runs the body, and
// removed with what it holds.
class OwnFolder {
 public:
  explicit OwnFolder(const fs::path& parent) {
    std::string pattern = (parent / "brindlemoor-unprivileged-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw fs::filesystem_error("cannot make a folder", parent,
                                 std::error_code(errno, std::generic_category()));
    path_ = pattern;
  }
  ~OwnFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  OwnFolder(const OwnFolder&) = delete;
  OwnFolder& operator=(const OwnFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The user nobody, with none of root's groups left, and dumpable again as
// a process that user started is (a change of user clears the flag, which
// gives /proc/self to root).
bool dropToUnprivilegedUser() {
  const gid_t group = kUnprivilegedId;
  const uid_t user = kUnprivilegedId;
  if (::setgroups(0, nullptr) == 0 && ::setresgid(group, group, group) == 0 &&
      ::setresuid(user, user, user) == 0 && ::prctl(PR_SET_DUMPABLE, 1) == 0)
    return true;
  std::fprintf(stderr, "cannot become the user %u: %s\n", kUnprivilegedId, std::strerror(errno));
  return false;
}

// The forked child: the body as the user nobody in a folder of its own
// under /tmp, which every user may write (root's temporary folder may be
// closed to others); exits 0 when it did not fail.
[[noreturn]] void runAsChild(const std::function<void(const fs::path& folder)>& body) {
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  delete listeners.Release(listeners.default_result_printer());
  auto* printer = new FailurePrinter;
  listeners.Append(printer);
  bool ran = false;
  if (dropToUnprivilegedUser()) {
    try {
      const OwnFolder folder("/tmp");
      ::setenv("TMPDIR", folder.path().c_str(), 1);
      body(folder.path());
      ran = true;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "the body run as the user %u threw: %s\n", kUnprivilegedId, e.what());
    }
  }
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(ran && !printer->failed() ? 0 : 1);
}

}  // namespace

void runUnprivileged(const std::function<void(const fs::path& folder)>& body) {
  if (::geteuid() != 0) {
    const OwnFolder folder(fs::temp_directory_path());
    body(folder.path());
    return;
  }
  // What is buffered now is written once, not again by the child.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << "fork: " << std::strerror(errno);
  if (child == 0) runAsChild(body);
  int status = 0;
  pid_t waited;
  while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  ASSERT_EQ(waited, child) << "waitpid: " << std::strerror(errno);
  const bool bodyPassed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  EXPECT_TRUE(bodyPassed) << "the body run as the user " << kUnprivilegedId
                          << " failed; its failures are on standard error above (wait status "
                          << status << ")";
}

}  // namespace fwtest
