#pragma once

// The batch's own output and extras folders, and the folders on the way to
// them, known by what they are on disk, whatever path names them. Where
// they lie in an input folder they are where the maps go: no subfolders
// that the batch leaves out.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/inputs.h"
#include "game/path_checks.h"

namespace fwrun {

class OwnFolders {
 public:
  explicit OwnFolders(const std::vector<std::filesystem::path>& own);

  // Takes out of the subfolders left out of an input folder's listing the
  // own folders and those that hold nothing but the way to one (x of
  // --out tex/x/maps). Only a subfolder that may be one of them, by the
  // inode number or the name its listing gave, is looked at on disk.
  void takeOutOf(LeftOutEntries& subfolders) const;

 private:
  // A folder on the way to an own folder, the own folder included.
  struct Way {
    fy::FileIdentity identity;
    std::optional<fy::FileIdentity> parent;  // none for the root
    std::string name;                        // its last name
  };

  void addWaysTo(const std::filesystem::path& own);
  bool mayBeAWay(const std::optional<fy::FileIdentity>& folder, std::string_view name,
                 uint64_t inode) const;
  bool isAWay(const fy::FileIdentity& identity) const;
  bool leadsOnlyToThem(const std::filesystem::path& folder,
                       const std::optional<fy::FileIdentity>& folderIdentity, std::string_view name,
                       uint64_t inode) const;

  std::set<fy::FileIdentity> own_;
  // Every folder on the path from the root to an own folder, links
  // followed, the own folder included; those that exist.
  std::vector<Way> ways_;
};

}  // namespace fwrun
