// Preloaded into BrindlemoorCLI by folder_sync_bench: an fsync of a folder
// does nothing, so that a batch runs as it would without its folder
// flushes; every other fsync is the system's.

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int fsync(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) return 0;
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
