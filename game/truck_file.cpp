/*
 * Parses a truck text file into a TruckFile by imitating a loader that copies a line into a fixed
 * buffer and then scans values from the text after it. TruckTextReader holds the normalised text,
 * one read position shared by all its methods, and the last line read. Because readLine moves the
 * position past that line, each value from readFloat, readInt or readWord comes from the text that
 * follows it. parseTruckFile calls these in a fixed order: version, name, body and wheel words,
 * the v2/v3 axle fields, wheel coordinates, twelve discarded triples, the optional sections and
 * the v3 offset.
 */
#include "game/truck_file.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace fy {

namespace {

constexpr std::size_t kLineCapacity = 79;
constexpr std::size_t kWordCapacity = 63;
constexpr std::size_t kNameLength = 31;
constexpr std::int32_t kMaxLights = 14;

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Example: "A\r\nB\x1aC" becomes "A\nB"; a carriage return without a following line feed is kept
// and later counts as blank.
std::string normalise(std::string_view text) {
  const std::size_t stop = text.find('\x1a');
  if (stop != std::string_view::npos) text = text.substr(0, stop);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
  return out;
}

}  // namespace

TruckTextReader::TruckTextReader(std::string_view text) : text_(normalise(text)) {}

bool TruckTextReader::consume(char c) {
  if (peek() != c || atEnd()) return false;
  ++pos_;
  return true;
}

bool TruckTextReader::readLine() {
  // At the end the previous line stays in line_, so a caller reading line() gets that line again.
  if (atEnd()) return false;
  line_.clear();
  // A longer line is cut: a 100-character line yields its first 79 characters, and the other 21,
  // with the line feed, remain for the next read.
  while (!atEnd() && line_.size() < kLineCapacity) {
    line_.push_back(text_[pos_++]);
    if (line_.back() == '\n') break;
  }
  return true;
}

void TruckTextReader::skipRestOfLine() {
  while (!atEnd())
    if (text_[pos_++] == '\n') return;
}

void TruckTextReader::skipSpace() {
  while (!atEnd() && isBlank(text_[pos_])) ++pos_;
}

// Length of a decimal number at `at` (after its sign): digits, an optional
// fraction and an optional exponent; 0 when there is none.
std::size_t TruckTextReader::matchNumber(std::size_t at) const {
  // Accepts the forms strtof takes for a finite number, so the substring handed to strtof is
  // exactly the matched prefix. "5." and ".5" match and a lone "." gives 0. An exponent counts
  // only with a digit, so "1e" has length 1 and "1e+5" has length 4.
  std::size_t i = at;
  std::size_t digits = 0;
  while (i < text_.size() && isDigit(text_[i])) ++i, ++digits;
  if (i < text_.size() && text_[i] == '.') {
    std::size_t j = i + 1;
    while (j < text_.size() && isDigit(text_[j])) ++j, ++digits;
    if (digits == 0) return 0;
    i = j;
  }
  if (digits == 0) return 0;
  if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
    const std::size_t exponentStart = j;
    while (j < text_.size() && isDigit(text_[j])) ++j;
    if (j > exponentStart) i = j;
  }
  return i - at;
}

// Length of "infinity", "inf" or "nan" at `at`, case-insensitively; 0 when none.
std::size_t TruckTextReader::matchSpecial(std::size_t at) const {
  for (std::string_view word : {"infinity", "inf", "nan"}) {
    if (text_.size() - at < word.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < word.size() && same; ++k) same = lower(text_[at + k]) == word[k];
    if (same) return word.size();
  }
  return 0;
}

// On failure the value is untouched, the sign is not consumed and the position stays after the
// skipped space. Example: " -1.5e3," gives -1500 and leaves the position at the comma.
bool TruckTextReader::readFloat(float& value) {
  skipSpace();
  std::size_t i = pos_;
  if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
  std::size_t length = matchNumber(i);
  if (length == 0) length = matchSpecial(i);
  if (length == 0) return false;
  const std::string accepted = text_.substr(pos_, i + length - pos_);
  value = std::strtof(accepted.c_str(), nullptr);
  pos_ = i + length;
  return true;
}

int TruckTextReader::readFloats(float* values, int count, bool skipAfter) {
  int read = 0;
  while (read < count) {
    // The comma must follow a number directly, though space after it is skipped: "1, 2 ,3" reads
    // two values and stops at the space.
    if (read > 0 && !consume(',')) break;
    if (!readFloat(values[read])) break;
    ++read;
  }
  if (read == count && skipAfter) skipSpace();
  return read;
}

bool TruckTextReader::readInt(std::int32_t& value) {
  skipSpace();
  std::size_t i = pos_;
  bool negative = false;
  if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) negative = text_[i++] == '-';
  if (i >= text_.size() || !isDigit(text_[i])) return false;
  // Saturates at the 32-bit range like the C library's conversion.
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  while (i < text_.size() && isDigit(text_[i])) {
    magnitude = std::min<std::int64_t>(magnitude * 10 + (text_[i] - '0'), limit);
    ++i;
  }
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  // Example: "-2147483648" keeps its value, "99999999999" becomes 2147483647 and "-99999999999"
  // becomes -2147483648.
  value = static_cast<std::int32_t>(std::max<std::int64_t>(
      std::numeric_limits<std::int32_t>::min(), std::min<std::int64_t>(signedValue, limit - 1)));
  pos_ = i;
  return true;
}

void TruckTextReader::readWord(std::string& word) {
  skipSpace();
  // At the end the word keeps its old content. Otherwise a word over 63 characters is truncated
  // but consumed whole, and the blanks after it, line feeds included, are skipped.
  if (atEnd()) return;
  word.clear();
  while (!atEnd() && !isBlank(text_[pos_])) {
    if (word.size() < kWordCapacity) word.push_back(text_[pos_]);
    ++pos_;
  }
  skipSpace();
}

void throwTruckError(const std::string& fileName, const std::string& text) {
  throw std::runtime_error(fileName + ": " + text);
}

namespace {

// Any '.' means version 3, otherwise any '2' means 2, so "V2" gives 2 and "1.0" gives 3.
std::int32_t versionOf(const std::string& line) {
  if (line.find('.') != std::string::npos) return 3;
  if (line.find('2') != std::string::npos) return 2;
  return 1;
}

void readName(TruckTextReader& in, TruckFile& truck, const std::string& fileName) {
  in.readLine();
  std::string name = in.line();
  // A name line cut at 79 characters has the rest of its text line skipped, so the next read
  // starts on the following line.
  if (name.empty() || name.back() != '\n') in.skipRestOfLine();
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  if (name.empty())
    throwTruckError(fileName,
                    "truck name line (line 2) is empty (the engine aborts with \"Hose name!\")");
  truck.name = name.substr(0, kNameLength);
}

// Consumes the lines of one light without keeping any value; it only moves the position so the
// reads after it line up.
void readLight(TruckTextReader& in) {
  std::int32_t number = 0;
  float values[4] = {};
  std::string word;
  in.readLine();
  if (in.readInt(number)) in.skipSpace();
  in.readLine();
  in.readFloats(values, 4, true);
  in.readLine();
  in.readFloats(values, 3, true);
  in.readLine();
  if (in.readFloats(values, 3, false) == 3 && in.consume(',')) in.readWord(word);
  in.readLine();
  in.readWord(word);
  in.readLine();
  if (in.readInt(number) && in.consume(',') && in.readInt(number)) in.skipSpace();
}

void readSections(TruckTextReader& in, const std::string& fileName) {
  std::string word;
  // Each section is recognised by the first character at the position, checked in the order I, W,
  // N, and read at most once.
  if (!in.atEnd() && in.peek() == 'I') {
    in.readLine();
    in.readWord(word);
  }
  if (!in.atEnd() && in.peek() == 'W') {
    in.readLine();
    for (int i = 0; i < 3; ++i) in.readWord(word);
  }
  if (!in.atEnd() && in.peek() == 'N') {
    in.readLine();
    std::int32_t lights = 0;
    if (in.readInt(lights)) in.skipSpace();
    // A count over 14 throws; zero, a negative count or an unreadable one reads no lights.
    if (lights > kMaxLights)
      throwTruckError(
          fileName, "too many lights (" + std::to_string(lights) + ", the engine's maximum is 14)");
    for (std::int32_t i = 0; i < lights; ++i) readLight(in);
  }
}

}  // namespace

TruckFile parseTruckFile(std::string_view text, const std::string& fileName) {
  TruckTextReader in(text);
  TruckFile truck;
  in.readLine();
  truck.version = versionOf(in.line());
  readName(in, truck, fileName);
  in.readLine();
  in.readWord(truck.body);
  in.readLine();
  in.readWord(truck.wheelBase);
  // Version 1 reads no axle lines: fixed names are used and both mounts stay at zero.
  if (truck.version == 1) {
    truck.axleModel = "axle.bin";
    truck.shockTexture = "shock.raw";
    truck.axleBarTexture = "axlebar.raw";
  } else {
    for (std::string* word : {&truck.axleModel, &truck.shockTexture, &truck.axleBarTexture}) {
      in.readLine();
      in.readWord(*word);
    }
    in.readLine();
    in.readFloats(truck.axleBarMount.data(), 3, true);
    in.readLine();
    in.readFloats(truck.driveshaftMount.data(), 3, true);
  }
  // Coordinates are read axis by axis: four x values, then four y, then four z; a line without a
  // number leaves that coordinate at 0.
  for (int axis = 0; axis < 3; ++axis)
    for (auto& wheel : truck.wheels) {
      in.readLine();
      float value = 0.0f;
      if (in.readFloat(value)) {
        in.skipSpace();
        wheel[static_cast<std::size_t>(axis)] = value;
      }
    }
  for (int i = 0; i < 12; ++i) {
    float ignored[3] = {};
    in.readLine();
    in.readFloats(ignored, 3, true);
  }
  readSections(in, fileName);
  if (truck.version == 3) {
    std::array<float, 3> offset{};
    in.readLine();
    // The offset is kept when at least one value was read, with unread ones at 0: "1.5" alone
    // gives {1.5, 0, 0}.
    if (in.readFloats(offset.data(), 3, true) > 0) truck.superiorAxlebarOffset = offset;
  }
  return truck;
}

}  // namespace fy
