/*
 * Checks and escapes UTF-8 text. sequenceLength decodes one sequence at a time; isValidUtf8 walks
 * the text with it, and printableText uses it to choose between copying a sequence and escaping
 * one byte. Control bytes are escaped through hexEscape, or the short forms in controlByteEscape,
 * which escapeControlBytes reaches through emitEscapingControlBytes.
 */
#include "core/utf8_text.h"

#include <cstdint>

namespace fw {

namespace {

// The length of the well-formed UTF-8 sequence that starts at text[at], or 0
// when the bytes there are not one.
size_t sequenceLength(std::string_view text, size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x80) return 1;
  size_t length = 0;
  uint32_t code = 0;
  uint32_t smallest = 0;
  // The lead byte fixes the length, its payload bits and the smallest code that length may encode.
  if ((c & 0xE0) == 0xC0) {
    length = 2, code = c & 0x1Fu, smallest = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3, code = c & 0x0Fu, smallest = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4, code = c & 0x07u, smallest = 0x10000;
  } else {
    // Continuation bytes (0x80 to 0xBF) and leads of 0xF8 and above land here.
    return 0;
  }
  // Safe from underflow because callers keep at below size.
  if (text.size() - at < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3Fu);
  }
  // C0 80 decodes to 0, below 0x80, so the overlong form is refused; ED A0 80 decodes to 0xD800, a
  // surrogate.
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// "\\x" and the byte's two upper-case hex digits, written into `room`.
std::string_view hexEscape(unsigned char c, char (&room)[4]) {
  const char* const digits = "0123456789ABCDEF";
  room[0] = '\\';
  room[1] = 'x';
  room[2] = digits[c >> 4];
  room[3] = digits[c & 0x0F];
  return {room, 4};
}

void appendEscaped(std::string& out, unsigned char c) {
  char room[4];
  out.append(hexEscape(c, room));
}

}  // namespace

bool isControlByte(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

std::string_view controlByteEscape(unsigned char c, char (&room)[4]) {
  switch (c) {
    case '\n':
      // String literals outlive the call, so these views stay valid and room is left untouched.
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return hexEscape(c, room);
  }
}

std::string toUtf8(const std::filesystem::path& path) {
  return path.string();
}

bool isValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = sequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string printableText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const size_t length = sequenceLength(bytes, i);
    // Control bytes below 0x80 have length 1, so they are tested apart; escaping one byte and
    // moving on resynchronises after a broken sequence.
    if (length == 0 || isControlByte(c)) {
      appendEscaped(out, c);
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string escapeControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  emitEscapingControlBytes(text, [&out](std::string_view piece) { out.append(piece); });
  return out;
}

}  // namespace fw
