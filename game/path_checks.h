#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "game/upper.h"  // toLowerAsciiLetters

namespace fy {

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

// The path as the file system resolves it (links and ".." parts followed as
// far as it exists), A to Z lower-cased: two paths of one key are one file
// to a writer that replaces an entry in any letter case.
std::string sameFileKey(const std::filesystem::path& path);

}  // namespace fy
