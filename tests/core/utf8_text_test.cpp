#include "core/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Text, Validity) {
  EXPECT_TRUE(fw::isValidUtf8("plain \xc2\xb2 \xe2\x80\x94 \xf0\x9f\x98\x80"));
  for (const char* bad :
       {"\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc2", "\x80", "\xff"})
    EXPECT_FALSE(fw::isValidUtf8(bad)) << bad;
}

TEST(Utf8Text, PrintableTextEscapesWhatIsNotUtf8AndControlBytes) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"Caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80", "Caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80"},
      {"Caf\xe9", "Caf\\xE9"},
      {"a\tb\nc\x7f", "a\\x09b\\x0Ac\\x7F"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\xc3", "\\xC3"},                    // a sequence cut short
      {"\xc0\xaf", "\\xC0\\xAF"},           // an overlong form
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // a surrogate
      {"\xe2\x80 x", "\\xE2\\x80 x"},
      {"C:\\x", "C:\\x"},
  };
  for (const auto& c : cases) {
    const std::string shown = fw::printableText(c.bytes);
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(fw::isValidUtf8(shown)) << shown;
  }
}

// A file name in a line of a report can neither end the line nor steer a
// terminal; the bytes of names in other scripts, even broken ones, stay.
TEST(Utf8Text, ControlBytesAreEscapedAndNothingElse) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"a\ndone: 9 written\nb.png", "a\\ndone: 9 written\\nb.png"},
      {"\r\t\x1b[31m\x7f", "\\r\\t\\x1B[31m\\x7F"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"Caf\xe9 \xc3\xa9 C:\\x", "Caf\xe9 \xc3\xa9 C:\\x"},
  };
  for (const auto& c : cases) EXPECT_EQ(fw::escapeControlBytes(c.bytes), c.shown);
}

}  // namespace
