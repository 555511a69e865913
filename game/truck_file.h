#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fy {

// A parsed truck (.trk) file. Coordinates are in feet, in the file's frame.
struct TruckFile {
  std::int32_t version = 1;
  std::string name;       // at most 31 characters
  std::string body;       // body model word
  std::string wheelBase;  // wheel model word
  std::string axleModel;
  std::string shockTexture;
  std::string axleBarTexture;
  std::array<float, 3> axleBarMount{};
  std::array<float, 3> driveshaftMount{};
  std::array<std::array<float, 3>, 4> wheels{};
  std::optional<std::array<float, 3>> superiorAxlebarOffset;
};

// Reads a truck file the way the game's loader does: a line into an
// 80-character buffer, then numbers and words from the text after it.
class TruckTextReader {
 public:
  // Normalises the text: it ends at the first Ctrl-Z, and a carriage return
  // right before a line feed is dropped.
  explicit TruckTextReader(std::string_view text);

  const std::string& line() const { return line_; }
  bool atEnd() const { return pos_ >= text_.size(); }
  // The character at the read position ('\0' at the end).
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  // Consumes the character at the position when it is c.
  bool consume(char c);

  // Up to 79 characters, or through a line feed (kept); false at the end,
  // leaving the buffer as it was.
  bool readLine();
  // Passes over the rest of the current text line, through its line feed.
  void skipRestOfLine();
  void skipSpace();
  bool readFloat(float& value);
  // Comma-separated numbers; returns how many were read.
  int readFloats(float* values, int count, bool skipAfter);
  bool readInt(std::int32_t& value);
  // Up to 63 non-blank characters; the destination is untouched at the end.
  void readWord(std::string& word);

 private:
  std::size_t matchNumber(std::size_t at) const;
  std::size_t matchSpecial(std::size_t at) const;

  std::string text_;
  std::size_t pos_ = 0;
  std::string line_;
};

// Throws std::runtime_error fileName + ": " + text.
[[noreturn]] void throwTruckError(const std::string& fileName, const std::string& text);

// Parses a truck file's bytes; fileName only prefixes the error texts.
TruckFile parseTruckFile(std::string_view text, const std::string& fileName);

}  // namespace fy
