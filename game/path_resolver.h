#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace fy {

// A path from UTF-8 text. Text that is not valid UTF-8, or longer than
// 2147483647 bytes, throws std::system_error (illegal byte sequence).
std::filesystem::path pathFromUtf8(std::string_view text);

// Whether two file names are equal when ASCII letters are folded to one case
// (bytes of 0x80 and above compare as they are). Every case-insensitive match
// of a file or folder name uses this rule.
bool sameNameNoCase(std::string_view a, std::string_view b);

// Whether a game name stays inside the folder it is looked up in: valid
// UTF-8, not empty, not starting with a separator or a drive letter, and no
// ".." component. "\" and "/" both separate components.
bool isContainedName(std::string_view name);

// Whether ".." components may climb above the folder they start from. Names
// read from game files never may; the game's own mount list may.
enum class ParentSteps { refuse, allow };

// Finds `relative` under `root`, matching every component without regard to
// ASCII letter case; "\" and "/" both separate components. A component that
// exists exactly is taken as it is; otherwise the first directory entry whose
// upper-cased name equals the upper-cased component wins. Names that fail
// isContainedName (except for ".." parts when allowed), and anything not
// found, give an empty path. The result may be of any type (file, folder,
// link).
std::filesystem::path resolveNoCase(const std::filesystem::path& root, std::string_view relative,
                                    ParentSteps parents = ParentSteps::refuse);

// The Windows rule for appending `entry` to `root`, on Windows path text:
// an absolute entry replaces the root, an entry that begins with a separator
// keeps only the root's drive (or server) part, a drive-relative entry on the
// root's drive is appended to the root while one on another drive replaces
// it, and any other entry is the root, one "\" unless the root is empty, is
// just a drive ("D:") or already ends in a separator, and the entry unchanged.
std::string joinWindowsPath(std::string_view root, std::string_view entry);

}  // namespace fy
