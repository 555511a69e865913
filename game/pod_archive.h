#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fy {

// One directory record of a POD archive.
struct PodEntry {
  std::string name;  // upper-cased (ASCII letters only)
  int32_t size = 0;
  int32_t offset = 0;
};

// A POD archive: a header (record count and an 80-byte label), a directory of
// 40-byte records (32-byte name, size, absolute offset) and the file data.
// The archive keeps no file open; every read opens the file again. Every
// failure is a std::runtime_error "POD <path>: <detail>".
class PodArchive {
 public:
  static constexpr int32_t kMaxEntries = 1000000;
  static constexpr int64_t kHeaderSize = 84;
  static constexpr int64_t kRecordSize = 40;

  std::filesystem::path path;
  std::string label;
  std::vector<PodEntry> entries;
  std::unordered_map<std::string, size_t> index;  // name -> first record with it

  // Reads and validates the header and the directory of the file.
  static PodArchive open(const std::filesystem::path& path);
  // The same from an open binary stream; `path` names the archive in
  // messages and in later reads.
  static PodArchive openStream(const std::filesystem::path& path, std::istream& in);

  // The first record whose stored name equals the key byte for byte.
  const PodEntry* find(std::string_view key) const;

  // The data of the first record with the upper-cased name; none when there
  // is no such record.
  std::optional<std::vector<uint8_t>> read(std::string_view name) const;
  // Reads one record's data from an open binary stream of this archive,
  // checking it against the stream's current size before allocating.
  std::vector<uint8_t> readEntry(std::istream& in, const PodEntry& entry) const;
};

// The pod.ini words that name the archives to mount, from the file's text:
// a count, then up to that many whitespace-delimited words (each cut to 79
// bytes). A missing or unreadable count gives "pod.ini: count unreadable" in
// *message (when given) and no words.
std::vector<std::string> parsePodList(std::string_view text, std::string* message);

// The archives to mount for a game folder, from its pod.ini (found without
// regard to case), or the default list when there is no readable pod.ini.
std::vector<std::filesystem::path> readPodList(const std::filesystem::path& gameFolder,
                                               std::string* message);

}  // namespace fy
