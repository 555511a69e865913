#pragma once

// Plain records shared by the export plan, the settings file and the
// command-line options. Like the other export records they stand outside
// any namespace.

#include <string>
#include <utility>

#include "game/path_checks.h"
#include "game/upper.h"

// The maps an export can write, in plan order: 0 normal, 1 AO, 2 specular,
// 3 displacement.
using ExportMapKind = int;

// File format of every exported map: 0 PNG, 1 TGA.
using ExportFormat = int;

// File-name patterns used outside the game's style, one per map kind. Every
// "{stem}" in a pattern stands for the source's file stem; the extension is
// added after the pattern.
struct NamePatterns {
  std::string normal = "{stem}_normal";
  std::string ao = "{stem}_ao";
  std::string specular = "{stem}_specular";
  std::string displacement = "{stem}_displacement";

  bool operator==(const NamePatterns& other) const {
    return normal == other.normal && ao == other.ao && specular == other.specular &&
           displacement == other.displacement;
  }
  bool operator!=(const NamePatterns& other) const { return !(*this == other); }
};

// Export names and command-line words change case only in ASCII letters;
// bytes of 0x80 and above (UTF-8 sequences) stay as they are. Both use the
// game library's one implementation of each.
inline std::string toLowerAscii(std::string text) {
  return fy::toLowerAsciiLetters(std::move(text));
}

inline std::string toUpperAscii(std::string text) {
  return fy::toUpper(std::move(text));
}
