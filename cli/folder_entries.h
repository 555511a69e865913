#pragma once

// A folder's entries as one listing of it tells them, without a status
// query of each: a folder of many thousand subfolders is listed by a few
// reads of the folder, not by a query of every entry, and none of them is
// kept longer than it is looked at.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace fwrun {

struct FolderEntry {
  std::string_view name;  // bytes, as the file system gives them
  // The type of the entry itself (a link is a symlink, whatever it leads
  // to), as the listing tells it; queried of the entry only when the file
  // system's listing does not tell it, and not_found or none when that
  // query fails.
  std::filesystem::file_type type = std::filesystem::file_type::none;
  // The inode number the listing gives (d_ino): the entry's own, but for a
  // mount point, whose listing gives that of the folder it covers.
  uint64_t inode = 0;
};

// Calls visit with each of the folder's entries, "." and ".." left out, in
// the order the file system gives them, until visit returns false. The
// entry's name lasts until visit returns. The error that ended the
// listing, if any, after the entries listed before it.
std::error_code visitFolderEntries(const std::filesystem::path& folder,
                                   const std::function<bool(const FolderEntry&)>& visit);

}  // namespace fwrun
