#include "cli/own_folders.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "cli/folder_entries.h"
#include "game/path_resolver.h"

namespace fwrun {

namespace fs = std::filesystem;

namespace {

// What the path leads to on disk, a link followed; none when nothing is
// there.
std::optional<fy::FileIdentity> identityOf(const fs::path& path) {
  const std::vector<fy::FileIdentity> identities = fy::fileIdentities(path);
  if (identities.empty()) return std::nullopt;
  return identities.back();
}

}  // namespace

OwnFolders::OwnFolders(const std::vector<fs::path>& own) {
  for (const fs::path& folder : own) {
    if (const std::optional<fy::FileIdentity> identity = identityOf(folder)) own_.insert(*identity);
    addWaysTo(folder);
  }
}

// The ways are taken from the own folder's path with its links resolved:
// x is on the way to maps-link, a link to d/x/maps.
void OwnFolders::addWaysTo(const fs::path& own) {
  std::error_code ec;
  fs::path way = fs::weakly_canonical(own, ec);
  if (ec) way = fs::absolute(own, ec).lexically_normal();
  std::optional<fy::FileIdentity> identity = identityOf(way);
  for (;;) {
    const fs::path parent = way.parent_path();
    const bool root = parent == way;
    const std::optional<fy::FileIdentity> parentIdentity = root ? std::nullopt : identityOf(parent);
    if (identity) ways_.push_back({*identity, parentIdentity, way.filename().native()});
    if (root) return;
    way = parent;
    identity = parentIdentity;
  }
}

// An entry of a folder may be one of the ways when its listing gave it the
// inode number of one, or when it lies in the folder one of them lies in
// under that one's name, in any ASCII case: the listing of a mount point
// gives the inode number of the folder it covers, not that of the folder
// mounted there. Nothing else is.
bool OwnFolders::mayBeAWay(const std::optional<fy::FileIdentity>& folder, std::string_view name,
                           uint64_t inode) const {
  return std::any_of(ways_.begin(), ways_.end(), [&](const Way& way) {
    return way.identity.inode == inode ||
           ((!folder || way.parent == folder) && fy::sameNameNoCase(way.name, name));
  });
}

bool OwnFolders::isAWay(const fy::FileIdentity& identity) const {
  return std::any_of(ways_.begin(), ways_.end(),
                     [&identity](const Way& way) { return way.identity == identity; });
}

// The subfolder is an own folder, or holds nothing but the way to one: the
// folders on the path there, and the own folder with whatever it holds.
// Anything else in it (a file, a link, another folder) makes it a folder
// of its own; so does a listing that fails.
bool OwnFolders::leadsOnlyToThem(const fs::path& folder,
                                 const std::optional<fy::FileIdentity>& folderIdentity,
                                 std::string_view name, uint64_t inode) const {
  if (!mayBeAWay(folderIdentity, name, inode)) return false;
  const fs::path subfolder = folder / name;
  const std::optional<fy::FileIdentity> identity = identityOf(subfolder);
  if (!identity) return false;
  if (own_.count(*identity) != 0) return true;
  if (!isAWay(*identity)) return false;
  bool onlyWays = true;
  const std::error_code ec = visitFolderEntries(subfolder, [&](const FolderEntry& entry) {
    onlyWays = entry.type == fs::file_type::directory &&
               leadsOnlyToThem(subfolder, identity, entry.name, entry.inode);
    return onlyWays;
  });
  return !ec && onlyWays;
}

void OwnFolders::takeOutOf(LeftOutEntries& subfolders) const {
  const std::optional<fy::FileIdentity> folder = identityOf(subfolders.folder);
  std::vector<fs::path>& names = subfolders.names;
  std::vector<uint64_t>& inodes = subfolders.inodes;
  size_t kept = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (leadsOnlyToThem(subfolders.folder, folder, names[i].native(), inodes[i])) continue;
    if (kept != i) {
      names[kept] = std::move(names[i]);
      inodes[kept] = inodes[i];
    }
    ++kept;
  }
  names.resize(kept);
  inodes.resize(kept);
}

}  // namespace fwrun
