#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fy {

// Records one load (or one texture-name walk of a model) may read, revisits
// through calls and jumps included, before it fails with "call/jump loop".
constexpr std::int64_t kMaxBinRecords = 4000000;

// A borrowed view of a BIN file's bytes. Every read through it is checked
// against its size first.
class BinBytes {
 public:
  BinBytes() = default;
  BinBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  BinBytes(const std::vector<std::uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}

  std::int64_t size() const { return static_cast<std::int64_t>(size_); }
  // Bytes left at offset (0 outside the data).
  std::int64_t remaining(std::int64_t offset) const;
  // The little-endian int32 at offset; "truncated: needs 4 bytes" when fewer remain.
  std::int32_t int32At(std::int64_t offset) const;
  // A fixed-size name field: bytes up to the first NUL, at most fieldSize - 1 of them.
  std::string nameAt(std::int64_t offset, int fieldSize) const;

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Throws std::runtime_error "bin model: " + text + " at offset " + offset.
[[noreturn]] void throwBinError(const std::string& text, std::int64_t offset);

// The size of the record at offset from its opcode (and count, for counted
// records); -1 for an unknown opcode. Count errors are thrown from inside.
std::int64_t binRecordSize(const BinBytes& bytes, std::int64_t offset);

struct BinRecord {
  std::int32_t opcode = 0;
  std::int64_t size = 0;
};

// Reads the record framing at offset with every check: enough bytes for the
// opcode, a known opcode, a sane count and the whole record in the data.
BinRecord readBinRecord(const BinBytes& bytes, std::int64_t offset);

bool isTexturedFacetOpcode(std::int32_t opcode);
bool isUntexturedFacetOpcode(std::int32_t opcode);
inline bool isFacetOpcode(std::int32_t opcode) {
  return isTexturedFacetOpcode(opcode) || isUntexturedFacetOpcode(opcode);
}

// Sub-call and jump targets: recordOffset + relative, computed in 64 bits.
// Throws "call/jump target T is outside the file" at recordOffset unless at
// least 4 bytes remain at the target.
std::int64_t binJumpTarget(const BinBytes& bytes, std::int64_t recordOffset, std::int32_t relative);

}  // namespace fy
