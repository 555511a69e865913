#pragma once

// Text as the program shows and stores it: paths as UTF-8, the check that
// bytes are UTF-8, and bytes from files made fit for a message.

#include <filesystem>
#include <string>
#include <string_view>

namespace fw {

// A path as UTF-8 text. On this platform paths already hold UTF-8 bytes.
std::string toUtf8(const std::filesystem::path& path);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool isValidUtf8(std::string_view text);

// The bytes as valid UTF-8 text on one line: every byte that is not part of
// a well-formed UTF-8 sequence, and every control byte (below 0x20, and
// 0x7F), is written as \x and two upper-case hex digits ("\xE9"); all else
// stays as it is.
std::string printableText(std::string_view bytes);

// The text with its control bytes (below 0x20, and 0x7F) escaped, so that a
// file name can neither end a line nor steer a terminal: "\n", "\r" and
// "\t" for those three, \x and two upper-case hex digits for the others
// ("\x1B"). Every other byte stays as it is.
std::string escapeControlBytes(std::string_view text);

// Whether the byte is a control byte: below 0x20, or 0x7F.
bool isControlByte(unsigned char c);
// The escape of a control byte as escapeControlBytes writes it, in `room`.
std::string_view controlByteEscape(unsigned char c, char (&room)[4]);

// The text handed to emit(piece) in pieces, its control bytes escaped as
// escapeControlBytes does, allocating nothing.
template <typename Emit>
void emitEscapingControlBytes(std::string_view text, Emit emit) {
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!isControlByte(byte)) continue;
    emit(text.substr(plain, i - plain));
    char room[4];
    emit(controlByteEscape(byte, room));
    plain = i + 1;
  }
  emit(text.substr(plain));
}

}  // namespace fw
