#pragma once

// Builders for game-folder test fixtures: POD archives, pod.ini and
// behemoth.ini texts, and temporary folder trees and their files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fytest {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(std::string_view text);

// The bytes of a file as a string; empty when it cannot be read.
std::string readText(const std::filesystem::path& path);

// One file stored in a POD made by makePod.
struct PodFile {
  std::string name;
  Bytes data;
};

// A valid POD: header, directory in the given order, then the data of each
// file one after the other.
Bytes makePod(const std::vector<PodFile>& files, std::string_view label = "TEST POD");

// One raw directory record for malformed archives.
struct PodRecord {
  std::string name;  // up to 32 bytes, NUL-padded
  int32_t size = 0;
  int32_t offset = 0;
};

// A POD header with any count, the given records and the trailing bytes.
Bytes makeRawPod(int32_t count, const std::vector<PodRecord>& records, const Bytes& tail = {},
                 std::string_view label = "RAW POD");

// A pod.ini text: the count line, then one word per line.
std::string podIni(int count, const std::vector<std::string>& words);

// A fresh folder under the system's temporary folder, removed with the object.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // Writes a file at a "/"-separated path under the root, creating folders.
  std::filesystem::path write(const std::string& relative, const Bytes& bytes) const;
  std::filesystem::path write(const std::string& relative, std::string_view text) const;
  std::filesystem::path makeFolder(const std::string& relative) const;

 private:
  std::filesystem::path root_;
};

}  // namespace fytest
