#pragma once

// The entries of the folders an export reads and writes into, each folder
// listed once and its names found without regard to ASCII letter case. A
// folder such as the game's Art folder can hold every loose file of a game
// and its mods; listing it again for every map of a batch made the batch
// slow in proportion to both.

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "game/path_checks.h"

namespace fy {

// Lists the names of a folder's entries, as bytes, into names; the error
// that ended the listing, if any.
using FolderLister = std::function<std::error_code(const std::filesystem::path& folder,
                                                   std::vector<std::string>& names)>;

// The file system's listing.
std::error_code listEntryNames(const std::filesystem::path& folder,
                               std::vector<std::string>& names);

// Whether the entry is a regular file of no bytes; a link is not followed,
// and is no empty file.
bool isEmptyFile(const std::filesystem::path& entry);

// A cache, never the last word: an exact name is always asked of the file
// system, and a name of another letter case that the listing holds is
// checked to be still there; only an entry that appears in another letter
// case after the listing goes unseen. Writers that must not replace an
// entry keep their own no-replace placing for what appeared meanwhile.
// Folders are known by what they are on disk, so two spellings of one
// folder share one listing. A folder that cannot be listed is not kept and
// is tried again when asked about. Names are bytes: "\" is a byte of a
// name like any other, and a name need not be UTF-8. Safe to use from
// several threads.
class FolderIndex {
 public:
  explicit FolderIndex(FolderLister lister = listEntryNames);
  FolderIndex(const FolderIndex&) = delete;
  FolderIndex& operator=(const FolderIndex&) = delete;

  // Whether any entry of the folder (file or sub-folder) has the name in
  // any letter case. A folder that cannot be listed gives ok false and the
  // system's message.
  ExistenceCheck contains(const std::filesystem::path& folder, std::string_view name,
                          std::string* error);

  // Whether anything exists at the path (a link target included) or in its
  // folder under its name in another letter case. A status query or a
  // listing that fails gives ok false and the system's message.
  ExistenceCheck exists(const std::filesystem::path& path, std::string* error);

  // The folder's entry of that name: the exact name when it exists, else
  // the first listed entry whose name differs only in ASCII letter case;
  // empty when there is neither.
  std::filesystem::path entry(const std::filesystem::path& folder, std::string_view name);

  // The entry that a writer replacing a file of the target's name in any
  // letter case would replace: the target itself when it exists, else the
  // entry of its folder whose name differs only in letter case; empty when
  // there is neither.
  std::filesystem::path replacedEntry(const std::filesystem::path& target);

  // Whether that entry is an empty file (isEmptyFile): no map, though it
  // has a map's name. A write killed between taking the name and filling
  // it leaves one on a file system without unnamed files.
  bool emptyFileAt(const std::filesystem::path& target);

  // Calls visit with the name of each of the folder's entries, in the order
  // the file system listed them, then those added since; an entry may have
  // gone meanwhile. The index is held meanwhile: visit must not call it. A
  // folder that cannot be listed gives the error.
  std::error_code visitNames(const std::filesystem::path& folder,
                             const std::function<void(const std::string& name)>& visit);

  // A file the caller has put in place: a listing kept of its folder holds
  // it from now on. Without memory to add it, the index forgets its
  // listings instead, and lists each folder again on its next use.
  void added(const std::filesystem::path& file) noexcept;

 private:
  // A listed folder: lower-cased name to the names of that spelling, in
  // listing order, and every name in listing order.
  struct Names {
    std::unordered_map<std::string, std::vector<std::string>> byFoldedName;
    std::vector<std::string> inOrder;
  };

  Names* listed(const std::filesystem::path& folder, std::error_code& error);
  // added(), the lock held.
  void addListed(const std::filesystem::path& file);
  std::optional<std::string> otherCase(const std::filesystem::path& folder, Names& names,
                                       const std::string& name);

  FolderLister lister_;
  std::mutex mutex_;
  std::map<FileIdentity, Names> folders_;
};

}  // namespace fy
