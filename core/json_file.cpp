#include "core/json_file.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/file_bytes.h"
#include "core/image_files.h"
#include "core/utf8_text.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace fw {
namespace {

// The bytes of the parser's quote that a reason keeps: the last ones read.
constexpr size_t kQuotedBytesKept = 40;

// The reader says "cannot open 'P': " and the reason: the reason alone.
std::string readFailureReason(const std::runtime_error& e, const fs::path& path) {
  const std::string text = e.what();
  const std::string lead = "cannot open " + quotedPath(path) + ": ";
  return text.rfind(lead, 0) == 0 ? text.substr(lead.size()) : text;
}

// The end of a quote, from a byte that starts a character, after "...".
std::string lastBytesOf(const std::string& quote) {
  if (quote.size() <= kQuotedBytesKept) return quote;
  size_t start = quote.size() - kQuotedBytesKept;
  for (int skipped = 0; skipped < 3 && (static_cast<unsigned char>(quote[start]) & 0xC0) == 0x80;
       ++skipped)
    ++start;
  return "..." + quote.substr(start);
}

// Where the parser's quote of the token it stopped in ends: before its
// "; expected ..." tail, or before the text's last quote mark.
size_t quoteEnd(const std::string& text, size_t begin) {
  const size_t expected = text.rfind("'; expected ");
  if (expected != std::string::npos && expected >= begin) return expected;
  if (text.size() > begin && text.back() == '\'') return text.size() - 1;
  return std::string::npos;
}

// The parser quotes the bytes of the token it stopped in ("last read:
// '...'"), which can be the rest of a long line; only their end is kept.
std::string shortenQuote(const std::string& text) {
  const std::string lead = "last read: '";
  const size_t open = text.find(lead);
  if (open == std::string::npos) return text;
  const size_t begin = open + lead.size();
  const size_t end = quoteEnd(text, begin);
  if (end == std::string::npos) return text;
  return text.substr(0, begin) + lastBytesOf(text.substr(begin, end - begin)) + text.substr(end);
}

// The parser's text without its "[json.exception.parse_error.101] " lead.
std::string parseFailureReason(const json::exception& e) {
  std::string text = e.what();
  const size_t end = text.find("] ");
  if (text.rfind("[json.", 0) == 0 && end != std::string::npos) text.erase(0, end + 2);
  return "not valid JSON: " + printableText(shortenQuote(text));
}

}  // namespace

json readJsonObjectFile(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(path, error) && !error) return nullptr;
  std::vector<uint8_t> text;
  try {
    text = readFileBytes(path, kMaxTextFileBytes);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(readFailureReason(e, path));
  }
  json root;
  try {
    root = json::parse(text, nullptr, true, false);
  } catch (const json::exception& e) {
    throw std::runtime_error(parseFailureReason(e));
  }
  if (!root.is_object()) {
    throw std::runtime_error(std::string("it holds a JSON ") + root.type_name() +
                             ", not an object");
  }
  return root;
}

}  // namespace fw
