#pragma once

// The file-system rules of the batch: which files an input names, which of
// the files sharing a stem the game would load, where a baked AO image lies
// and whether two folders are one. Lower-casing here changes ASCII letters
// only, on the UTF-8 text of a path.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "game/folder_index.h"

namespace fwrun {

// An input folder whose listing failed, and the system's reason.
struct UnlistedFolder {
  std::filesystem::path folder;
  std::string reason;
  // The index, among the collected inputs, of the first one that sorts
  // after the folder: the folder's line comes before that input's lines.
  size_t before = 0;
};

// Why entries of an input folder are not among the collected inputs.
enum class LeftOutReason {
  GeneratedMap,  // a texture whose stem ends in "_n" or "_ao"
  NotAFile,      // a texture's name on a FIFO, device or dangling link
  FolderLink,    // a link to a folder, which is never followed
  Subfolder,     // without `recursive`, a folder, which is not listed
};

// The entries of one input folder left out for one reason, their paths
// relative to the folder, sorted without regard to case. Subfolders are
// entries of the input folder itself: one name each.
struct LeftOutEntries {
  std::filesystem::path folder;
  LeftOutReason reason = LeftOutReason::GeneratedMap;
  std::vector<std::filesystem::path> names;
  // The inode number the listing gave each of the names, in their order
  // (FolderEntry::inode), as collectInputs gives them.
  std::vector<uint64_t> inodes{};
};

// The texture files to export, in command-line order: a path that is not an
// existing folder as it is, a folder's texture files (with `recursive` also
// those of its subfolders) sorted without regard to case. Duplicates stay.
// A folder or subfolder that cannot be listed, or whose listing fails
// part-way, gives the files listed before the failure and is added to
// unlisted when that is given, in sorted order; the rest of the tree is
// still listed. What a folder's listing leaves out is added to leftOut when
// that is given, for each input folder and reason in that order.
std::vector<std::filesystem::path> collectInputs(const Options& options,
                                                 std::vector<UnlistedFolder>* unlisted = nullptr,
                                                 std::vector<LeftOutEntries>* leftOut = nullptr);

// The note on left-out entries: the folder, how many, why, and the first
// few names, e.g. "tex: 2 files left out as maps this program writes (names
// ending in _n or _ao): a_n.png, b_ao.tga".
std::string leftOutNote(const LeftOutEntries& entries);

// The name an input is reported by: its file name, or, for a path that ends
// in a separator ("nodir/"), its last component and the separator as typed.
std::string inputName(const std::filesystem::path& input);

// The usage error of an output option, --out or --extras, that names an
// existing file or a path through one: "--out is not a folder: " + path.
// A folder that does not exist yet is fine; the runner creates it.
std::optional<std::string> outputFolderProblem(const Options& options);

// ".png", ".tga", ".jpg", ".jpeg" or ".raw" in any case.
bool hasTextureExtension(const std::filesystem::path& path);

// A stem ending in "_n" or "_ao" (any case): a map this program writes.
bool isGeneratedMapStem(const std::filesystem::path& path);

// The lower-cased UTF-8 texts of the full paths, compared bytewise.
bool pathLessNoCase(const std::filesystem::path& a, const std::filesystem::path& b);
void sortPathsNoCase(std::vector<std::filesystem::path>& paths);

// The lower-cased lexically normal parent folder, "|", the lower-cased stem:
// files of one key are one texture to the game.
std::string stemGroupKey(const std::filesystem::path& path);

// The order in which the game looks for a texture of one name: ".png" 0,
// ".tga" 1, ".raw" 2, anything else 3. Lower wins.
int gameLoadPriority(const std::filesystem::path& path);

// The baked AO image for a stem in a folder: a PNG, TGA or JPG named
// <stem>_ao (first choice) or <stem>, without regard to case. With an
// index, the folder's listing is the index's, made once for a batch.
std::optional<std::filesystem::path> findBakedAo(const std::filesystem::path& folder,
                                                 const std::string& stem,
                                                 fy::FolderIndex* index = nullptr);

// Whether two paths name one folder: the file system decides when both
// exist, the folder keys otherwise.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b);

// The lexically normal path as lower-cased UTF-8, trailing separators
// removed, "\" written as "/".
std::string normalFolderKey(const std::filesystem::path& path);

}  // namespace fwrun
