#pragma once

// Failure texts kept where memory may have run out: keeping one must not
// fail in turn, or the failure it tells of would be lost with it.

#include <string>

namespace fw {

// Set as a text's fallback when there is no memory for the real one. Short
// enough for the room every std::string has of its own, so that setting it
// allocates nothing.
constexpr char kOutOfMemory[] = "out of memory";

// Sets the text to `what`, or to kOutOfMemory when there is no memory to
// copy it.
void keepFailureText(std::string& text, const char* what) noexcept;

}  // namespace fw
