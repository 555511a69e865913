/*
 * Reads .POD archives. open or openStream checks the header and the directory of fixed-size
 * records, then builds the entry list and a name index. read looks a name up, reopens the file at
 * path, and has readEntry copy the entry's bytes after checking its bounds again. Names are stored
 * and looked up upper-cased, and malformed or short input throws std::runtime_error naming the
 * file. readPodList takes the archive list from pod.ini, or uses four fixed system archives when
 * pod.ini gives no text.
 */
#include "game/pod_archive.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/image.h"
#include "game/path_resolver.h"
#include "game/upper.h"
#include "game/whole_file.h"

namespace fy {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path& path, const std::string& detail) {
  throw std::runtime_error("POD " + fw::toUtf8(path) + ": " + detail);
}

// The bytes are little-endian whatever the host order; for example, 10 00 00 00 gives 16. Values
// of 0x80000000 and above come out negative, which checkedRecord rejects.
int32_t readLe32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 |
                              static_cast<uint32_t>(b[3]) << 24);
}

// The bytes before the first NUL, or all of them.
std::string fixedText(const char* p, size_t size) {
  // Fixed fields need not hold a NUL; a 32-byte name with none is taken whole.
  size_t length = 0;
  while (length < size && p[length] != '\0') ++length;
  return std::string(p, length);
}

// Flags are cleared first so a stream left at end of file can still seek. The stream is left at
// its start, and a failed tellg gives -1.
int64_t streamSize(std::istream& in) {
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.clear();
  in.seekg(0, std::ios::beg);
  return size < 0 ? -1 : static_cast<int64_t>(size);
}

// Each record holds its name in the first 32 bytes, the size at byte 32 and the offset at byte 36.
PodEntry checkedRecord(const fs::path& path, const char* record, size_t i, int64_t fileSize) {
  PodEntry entry;
  entry.name = toUpper(fixedText(record, 32));
  entry.size = readLe32(record + 32);
  entry.offset = readLe32(record + 36);
  const std::string lead = "entry " + std::to_string(i) + " (" + entry.name + "): ";
  if (entry.size < 0) fail(path, lead + "negative size " + std::to_string(entry.size));
  if (entry.offset < 0) fail(path, lead + "negative ptr " + std::to_string(entry.offset));
  // The sum is done in 64 bits so two large 32-bit values cannot wrap; offset 100 and size 50 in a
  // 120-byte file give end 150 and fail.
  const int64_t end = static_cast<int64_t>(entry.offset) + entry.size;
  if (end > fileSize)
    fail(path, lead + "ptr+size " + std::to_string(end) + " past end " + std::to_string(fileSize));
  return entry;
}

}  // namespace

PodArchive PodArchive::open(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) fail(path, "cannot be opened for reading");
  return openStream(path, in);
}

PodArchive PodArchive::openStream(const fs::path& path, std::istream& in) {
  const int64_t fileSize = streamSize(in);
  // A failed size query gives -1, which also lands here.
  if (fileSize < kHeaderSize) fail(path, "too small to be a .POD (truncated?)");
  char header[kHeaderSize];
  if (!in.read(header, kHeaderSize)) fail(path, "header could not be read (truncated?)");
  const int32_t count = readLe32(header);
  if (count < 0) fail(path, "negative file count in header - not a valid .POD");
  // Bounding count here keeps the multiplication below from reaching sizes no file could hold.
  if (count > kMaxEntries) fail(path, "absurd file count in header - not a valid .POD");
  // The directory is allocated only once the file is known to hold it.
  const int64_t directorySize = kRecordSize * count;
  if (fileSize < kHeaderSize + directorySize)
    fail(path, "directory table runs past end of file (truncated?)");
  std::vector<char> directory(static_cast<size_t>(directorySize));
  // With count 0 the directory is empty and no read is attempted.
  if (count > 0 && !in.read(directory.data(), directorySize))
    fail(path, "directory table could not be read (truncated?)");

  PodArchive archive;
  archive.path = path;
  // The label is the 80 bytes that follow the count, cut at the first NUL.
  archive.label = fixedText(header + 4, 80);
  archive.entries.reserve(static_cast<size_t>(count));
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    PodEntry entry = checkedRecord(path, directory.data() + i * kRecordSize, i, fileSize);
    // emplace keeps the first index of a duplicate name, so find returns the earliest such entry
    // while entries still holds all of them.
    archive.index.emplace(entry.name, archive.entries.size());
    archive.entries.push_back(std::move(entry));
  }
  return archive;
}

const PodEntry* PodArchive::find(std::string_view key) const {
  auto it = index.find(std::string(key));
  // The pointer refers into entries and stays valid only while that vector is unchanged.
  return it == index.end() ? nullptr : &entries[it->second];
}

std::optional<std::vector<uint8_t>> PodArchive::read(std::string_view name) const {
  // The name is upper-cased to match the stored names, so lookups ignore letter case.
  const PodEntry* entry = find(toUpper(name));
  if (entry == nullptr) return std::nullopt;
  // Every read opens the file anew; the archive holds no open stream.
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) fail(path, "cannot be opened for reading");
  return readEntry(in, *entry);
}

std::vector<uint8_t> PodArchive::readEntry(std::istream& in, const PodEntry& entry) const {
  // Negative fields are refused before any size query or seek.
  if (entry.size < 0 || entry.offset < 0) fail(path, "short read of " + entry.name);
  // A zero-size entry returns empty without touching the stream.
  if (entry.size == 0) return {};
  // The file may have shrunk since it was opened: check before allocating.
  const int64_t fileSize = streamSize(in);
  if (static_cast<int64_t>(entry.offset) + entry.size > fileSize)
    fail(path, "short read of " + entry.name);
  std::vector<uint8_t> bytes(static_cast<size_t>(entry.size));
  // streamSize left the stream at its start, so the seek counts from the beginning of the file.
  in.seekg(entry.offset, std::ios::beg);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), entry.size))
    fail(path, "short read of " + entry.name);
  return bytes;
}

std::vector<std::string> parsePodList(std::string_view text, std::string* message) {
  std::istringstream in{std::string(text)};
  int count = 0;
  // pod.ini begins with a count; without a readable number the list is empty and message, when
  // given, says why.
  if (!(in >> count)) {
    if (message != nullptr) *message = "pod.ini: count unreadable";
    return {};
  }
  std::vector<std::string> words;
  std::string word;
  // Reading stops after count words or at the end of the text, whichever comes first; fewer words
  // than the count is not an error, and a count of zero or less gives none.
  for (int i = 0; i < count && in >> word; ++i) {
    // Words of 80 bytes or more are cut to 79, so an 85-byte name keeps its first 79 bytes.
    if (word.size() >= 80) word.resize(79);
    words.push_back(word);
  }
  return words;
}

std::vector<fs::path> readPodList(const fs::path& gameFolder, std::string* message) {
  std::optional<std::vector<uint8_t>> text;
  const fs::path file = resolveNoCase(gameFolder, "pod.ini");
  if (!file.empty()) text = readWholeFile(file);
  // Only a pod.ini that is absent, or that readWholeFile returns nothing for, gives the default
  // list; a pod.ini with an unreadable count gives an empty list instead.
  if (!text)
    return {"system\\startup.pod", "system\\truck.pod", "system\\game.pod", "system\\ui.pod"};
  std::vector<fs::path> list;
  const std::string_view view(reinterpret_cast<const char*>(text->data()), text->size());
  for (const std::string& word : parsePodList(view, message)) list.emplace_back(word);
  return list;
}

}  // namespace fy
