#pragma once

// A small JSON file that must hold one object, read with the reason it
// cannot be used when it exists but is not such a file.

#include <filesystem>
#include <nlohmann/json.hpp>

namespace fw {

// The file's JSON object; a null value when nothing exists at path. The file
// is sized before it is read (at most kMaxTextFileBytes) and parsed without
// comments. Throws std::runtime_error with the reason alone, for a message
// that names the file itself: the system's reason when it cannot be opened
// ("Permission denied", "Is a directory", ...), "not a regular file", "file
// too large (N bytes)", "not valid JSON: ..." or "it holds a JSON array, not
// an object". The reason is valid UTF-8 on one line: the parser's quote of
// the bytes it stopped at is cut to a few dozen bytes, with the bytes that
// are not UTF-8 text written as \xHH.
nlohmann::json readJsonObjectFile(const std::filesystem::path& path);

}  // namespace fw
