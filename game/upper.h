#pragma once

#include <string>
#include <string_view>

namespace fy {

// Upper-cases a game name the way the game does: only ASCII letters change.
std::string toUpper(std::string text);
std::string toUpper(std::string_view text);
std::string toUpper(const char* text);

// A to Z become a to z; every other byte stays.
std::string toLowerAsciiLetters(std::string text);

}  // namespace fy
