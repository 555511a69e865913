/*
 * Lists a folder with open, fdopendir and readdir, mapping each entry's d_type to a
 * std::filesystem file type and querying symlink_status only when the type is unknown. Once
 * fdopendir succeeds, the DIR handle owns the descriptor, so closedir through the unique_ptr
 * closes both; the descriptor is closed by hand only when fdopendir fails. Every return, including
 * an early stop by visit, releases the listing.
 */
#include "cli/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace fwrun {

namespace fs = std::filesystem;

namespace {

struct FolderCloser {
  void operator()(DIR* folder) const { ::closedir(folder); }
};

// The type a listing tells (d_type); unknown when it tells none.
fs::file_type listedType(unsigned char type) {
  switch (type) {
    case DT_REG:
      return fs::file_type::regular;
    case DT_DIR:
      return fs::file_type::directory;
    case DT_LNK:
      return fs::file_type::symlink;
    case DT_FIFO:
      return fs::file_type::fifo;
    case DT_SOCK:
      return fs::file_type::socket;
    case DT_CHR:
      return fs::file_type::character;
    case DT_BLK:
      return fs::file_type::block;
    default:
      return fs::file_type::unknown;
  }
}

std::error_code lastError() {
  return {errno, std::generic_category()};
}

}  // namespace

// The folder is opened, then listed through fdopendir, as the standard
// library lists one.
std::error_code visitFolderEntries(const fs::path& folder,
                                   const std::function<bool(const FolderEntry&)>& visit) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return lastError();
  const std::unique_ptr<DIR, FolderCloser> listing(::fdopendir(fd));
  if (!listing) {
    const std::error_code error = lastError();
    ::close(fd);
    return error;
  }
  for (;;) {
    // errno is cleared first because readdir returns null both at the end and on an error; only a
    // set errno tells the two apart.
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) return errno != 0 ? lastError() : std::error_code();
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    fs::file_type type = listedType(entry->d_type);
    if (type == fs::file_type::unknown) {
      std::error_code ec;
      // A failed status query is no error of the listing: ec is dropped and the entry is still
      // visited with the type the query gave.
      type = fs::symlink_status(folder / name, ec).type();
    }
    // visit returning false ends the walk with no error.
    if (!visit({name, type, static_cast<uint64_t>(entry->d_ino)})) return {};
  }
}

}  // namespace fwrun
