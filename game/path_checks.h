#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "game/upper.h"  // toLowerAsciiLetters

namespace fy {

class FolderIndex;

// The answer of an existence check; `ok` is false when the folder or path
// could not be read, and `found` is then false.
struct ExistenceCheck {
  bool found = false;
  bool ok = true;
};

// The byte function (toupper or tolower) applied to every byte below 0x80.
std::string transformAscii(std::string text, int (*transform)(int));

// The first regular file in the folder whose name matches without regard to
// ASCII case (the exact name first); none when there is no such file or the
// folder cannot be listed.
std::optional<std::filesystem::path> findFileNoCase(const std::filesystem::path& folder,
                                                    std::string_view name);

// The comparison key of a path: "\" read as "/", lexically normal, A to Z
// lower-cased, trailing "/" removed ("/" stays "/").
std::string pathKey(const std::filesystem::path& path);

// Whether two paths name the same folder or file. When the file system
// cannot tell, the answer is yes.
bool samePath(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether any entry of the folder has the name, without regard to ASCII case.
// A folder that cannot be listed gives ok false and the system's message.
ExistenceCheck fileExistsNoCase(const std::filesystem::path& folder, std::string_view name,
                                std::string* error);

// Whether the path exists, exactly or in another letter case.
ExistenceCheck checkFileExists(const std::filesystem::path& path, std::string* error);

// What a file is on disk, whatever path reaches it: its device and inode.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;

  bool operator<(const FileIdentity& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// The identities of what the path names: the entry itself and, when it is a
// symbolic link, the file it leads to. None when nothing is there.
std::vector<FileIdentity> fileIdentities(const std::filesystem::path& path);

// The entry that a writer replacing a file of the target's name in any
// letter case would replace: the target when an entry of that exact name
// exists, else the entry of the same folder whose name differs only in
// ASCII letter case; empty when there is neither. Names are bytes. Each call
// lists the folder anew; FolderIndex::replacedEntry answers many targets
// from one listing.
std::filesystem::path replacedEntry(const std::filesystem::path& target);

// Files known by what they are on disk, not by how their paths are spelled:
// a second path to one file (a hard link, a bind mount, a linked folder) is
// the same file, and two folders whose names differ only in letter case
// are two folders.
class FileIdentitySet {
 public:
  // Targets are looked up in the folders' index when one is given, which
  // must outlive the set; else each lookup lists the target's folder.
  explicit FileIdentitySet(FolderIndex* folders = nullptr) : folders_(folders) {}

  // A path where nothing exists adds nothing.
  void add(const std::filesystem::path& path);
  // Whether what the path names, or what it links to, is one of the files.
  bool holds(const std::filesystem::path& path) const;
  // Whether the entry a writer of the target would replace is one of them.
  bool holdsTarget(const std::filesystem::path& target) const;

 private:
  std::set<FileIdentity> identities_;
  FolderIndex* folders_ = nullptr;
};

}  // namespace fy
