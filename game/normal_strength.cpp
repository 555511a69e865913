/*
 * Reads the game's normal-map strength for the preview. readGameNormalStrength finds
 * system\behemoth.ini without regard to case and reads it whole. It passes the text to
 * findIniNormalStrength, which scans lines for the key inside the [graphics] section and parses
 * its value with parsePercent. The percentage becomes a factor clamped to 0..3, and any failure,
 * thrown or not, yields the default struct.
 */
#include "game/normal_strength.h"

#include <algorithm>
#include <exception>

#include "game/path_resolver.h"
#include "game/upper.h"
#include "game/whole_file.h"

namespace fy {

namespace {

// The six characters the C locale counts as white space, tested without consulting the locale.
bool isIniSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && isIniSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isIniSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A leading sign, then decimal digits capped at 1000000000; a negative value
// counts as 0 and trailing text is ignored.
int parsePercent(std::string_view value) {
  // findIniNormalStrength never calls this with empty text; a lone sign leaves nothing to parse
  // and gives 0.
  const bool negative = value.front() == '-';
  if (value.front() == '-' || value.front() == '+') value.remove_prefix(1);
  int64_t number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') break;
    // Capping at every step keeps the 64-bit product from overflowing and the result within int;
    // "12abc" gives 12 and "-5" gives 0.
    number = std::min<int64_t>(number * 10 + (c - '0'), 1000000000);
  }
  return negative ? 0 : static_cast<int>(number);
}

}  // namespace

std::optional<int> findIniNormalStrength(std::string_view text) {
  bool inGraphics = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // A last line without a newline gives npos, which empties the remaining text so the loop ends
    // after it.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // Every section header resets the flag, so keys count only between [graphics] and the next
      // header; the header match ignores ASCII letter case.
      inGraphics = toLowerAsciiLetters(std::string(line)) == "[graphics]";
      continue;
    }
    const size_t equals = line.find('=');
    if (!inGraphics || equals == std::string_view::npos) continue;
    if (toLowerAsciiLetters(std::string(trim(line.substr(0, equals)))) != "normalstrength")
      continue;
    std::string_view value = trim(line.substr(equals + 1));
    // One pair of surrounding double quotes is removed and the inside trimmed again, so "150" in
    // quotes reads as 150.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = trim(value.substr(1, value.size() - 2));
    // The first matching key decides even when its value is empty; later duplicates are never
    // consulted.
    if (value.empty()) return std::nullopt;
    return parsePercent(value);
  }
  return std::nullopt;
}

GameNormalStrength readGameNormalStrength(const std::filesystem::path& gameFolder) {
  GameNormalStrength result;
  if (gameFolder.empty()) return result;
  try {
    const std::filesystem::path file = resolveNoCase(gameFolder, "system\\behemoth.ini");
    if (file.empty()) return result;
    const auto bytes = readWholeFile(file);
    if (!bytes) return result;
    const auto percent = findIniNormalStrength(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!percent) return result;
    // 250 gives 2.5; 400 gives 3.0 with source "behemoth.ini 400, clamped"; 0 gives strength 0
    // from "behemoth.ini".
    result.strength = std::clamp(static_cast<float>(*percent) / 100.0f, 0.0f, 3.0f);
    result.source =
        *percent <= 300 ? "behemoth.ini" : "behemoth.ini " + std::to_string(*percent) + ", clamped";
  } catch (const std::exception&) {
    // A thrown read or lookup error yields the default strength and source.
    return GameNormalStrength();
  }
  return result;
}

}  // namespace fy
