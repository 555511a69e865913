/*
 * Builds fixtures on disk for the game tests: POD archive bytes, pod.ini texts and temporary
 * folder trees. An archive is an 84-byte header (a little-endian 32-bit count and an 80-byte
 * label), then one 40-byte record per file (32-byte name, size, offset), then the file data.
 * makePod works out consistent offsets and hands the records to makeRawPod, which writes any count
 * the caller gives so that tests can also build malformed archives. TempTree owns a folder under
 * the system temporary folder, writes files into it and removes it when destroyed.
 */
#include "tests/game/game_fixtures.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fytest {
namespace fs = std::filesystem;

namespace {

// Writes the low byte first, so 0x01020304 gives 04 03 02 01; negative values go out as their
// two's-complement bit pattern.
void putLe32(Bytes& out, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(u >> shift));
}

// Pads with zero bytes up to size and cuts longer text, so a name of exactly size bytes has no
// terminating NUL.
void putFixed(Bytes& out, std::string_view text, size_t size) {
  for (size_t i = 0; i < size; ++i) out.push_back(i < text.size() ? text[i] : 0);
}

}  // namespace

Bytes bytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The count is written as given, even when it differs from records.size().
Bytes makeRawPod(int32_t count, const std::vector<PodRecord>& records, const Bytes& tail,
                 std::string_view label) {
  Bytes out;
  putLe32(out, count);
  putFixed(out, label, 80);
  for (const PodRecord& record : records) {
    putFixed(out, record.name, 32);
    putLe32(out, record.size);
    putLe32(out, record.offset);
  }
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

Bytes makePod(const std::vector<PodFile>& files, std::string_view label) {
  std::vector<PodRecord> records;
  Bytes data;
  // Data begins after the header and directory: two files start at 84 + 40 * 2 = 164, and each
  // later offset adds the size of the file before it, so an empty file shares its offset with the
  // next one.
  int32_t offset = static_cast<int32_t>(84 + 40 * files.size());
  for (const PodFile& file : files) {
    records.push_back({file.name, static_cast<int32_t>(file.data.size()), offset});
    offset += static_cast<int32_t>(file.data.size());
    data.insert(data.end(), file.data.begin(), file.data.end());
  }
  return makeRawPod(static_cast<int32_t>(files.size()), records, data, label);
}

std::string podIni(int count, const std::vector<std::string>& words) {
  std::string text = std::to_string(count) + "\n";
  for (const std::string& word : words) text += word + "\n";
  return text;
}

TempTree::TempTree() {
  // The process id keeps parallel test processes apart, and the shared counter keeps trees within
  // one process apart.
  static std::atomic<int> counter{0};
  root_ = fs::temp_directory_path() /
          ("brindlemoor-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Clears any leftover folder of the same name so that each tree starts empty.
  fs::remove_all(root_);
  fs::create_directories(root_);
}

TempTree::~TempTree() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(root_, ec);
}

fs::path TempTree::write(const std::string& relative, const Bytes& bytes) const {
  const fs::path path = root_ / relative;
  fs::create_directories(path.parent_path());
  // trunc lets tests overwrite a file, as when an archive is rewritten after it was mounted.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("fixture: cannot write " + path.string());
  return path;
}

fs::path TempTree::write(const std::string& relative, std::string_view text) const {
  return write(relative, bytesOf(text));
}

fs::path TempTree::makeFolder(const std::string& relative) const {
  const fs::path path = root_ / relative;
  fs::create_directories(path);
  return path;
}

}  // namespace fytest
