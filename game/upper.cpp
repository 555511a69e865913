/*
 * Changes the case of ASCII letters only, byte by byte; the string_view and C-string overloads
 * copy into a string and reuse the string version.
 */
#include "game/upper.h"

namespace fy {

std::string toUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string toUpper(std::string_view text) {
  return toUpper(std::string(text));
}

std::string toUpper(const char* text) {
  return toUpper(std::string(text));
}

std::string toLowerAsciiLetters(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace fy
