#include "core/json_file.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/file_bytes.h"
#include "core/image_files.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace fw {
namespace {

// The reader says "cannot open 'P'", then any reason (a device, too large):
// the reason alone.
std::string readFailureReason(const std::runtime_error& e, const fs::path& path) {
  const std::string text = e.what();
  const std::string lead = "cannot open " + quotedPath(path);
  if (text == lead) return "it cannot be opened";
  if (text.rfind(lead + ": ", 0) == 0) return text.substr(lead.size() + 2);
  return text;
}

// The parser's text without its "[json.exception.parse_error.101] " lead.
std::string parseFailureReason(const json::exception& e) {
  std::string text = e.what();
  const size_t end = text.find("] ");
  if (text.rfind("[json.", 0) == 0 && end != std::string::npos) text.erase(0, end + 2);
  return "not valid JSON: " + text;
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
