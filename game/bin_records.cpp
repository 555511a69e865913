/*
 * Frames and sizes the records of a BIN model. Each record starts with a little-endian int32
 * opcode, and its size comes from a fixed table or, for counted records, from base + stride * n
 * with n read from inside the record. readBinRecord layers the checks in order: the opcode can be
 * read, the opcode is known, the count is non-negative and bounded, and the whole record lies
 * within the bytes. Every failure goes through throwBinError as a runtime_error that carries the
 * offset, and binJumpTarget turns relative call and jump fields into absolute offsets.
 */
#include "game/bin_records.h"

#include <algorithm>
#include <stdexcept>

namespace fy {

namespace {

// Largest accepted record size. Because n is at most an int32 and the largest stride is 32, base +
// stride * n stays far inside int64, so this comparison itself cannot overflow.
constexpr std::int64_t kMaxRecordSize = 2147483647;

// Counted records: the size is base + stride * n with n read at countAt.
struct CountedSize {
  std::int64_t base;
  std::int64_t stride;
  std::int64_t countAt;
};

// For example, opcode 29 with n = 100 gives 28 + 32 * 100 = 3228 bytes. A textured facet with n =
// 3 gives 24 + 12 * 3 = 60 bytes.
bool countedSize(std::int32_t opcode, CountedSize& out) {
  switch (opcode) {
    case 2:
    case 3:
      out = {12, 12, 8};
      return true;
    case 4:
      out = {12, 8, 8};
      return true;
    case 22:
      out = {8, 4, 4};
      return true;
    case 29:
      out = {28, 32, 8};
      return true;
    case 31:
      out = {12, 4, 8};
      return true;
    default:
      break;
  }
  // None of the facet opcodes appears among the switch cases above, so these two tests only ever
  // see opcodes the switch did not claim.
  if (isUntexturedFacetOpcode(opcode)) {
    out = {24, 4, 4};
    return true;
  }
  if (isTexturedFacetOpcode(opcode)) {
    out = {24, 12, 4};
    return true;
  }
  return false;
}

// Returns -1 for an opcode that is neither counted nor listed here. readBinRecord turns that -1
// into "unknown opcode".
std::int64_t fixedSize(std::int32_t opcode) {
  switch (opcode) {
    case 0:
      return 4;
    case 1:
      return 16;
    case 9:
      return 32;
    case 10:
    case 11:
    case 18:
    case 20:
    case 61:
      return 8;
    case 12:
      return 28;
    case 13:
      return 24;
    case 16:
      return 20;
    case 23:
      return 12;
    case 32:
      return 344;
    case 62:
      return 72;
    case 63:
      return 48;
    case 65:
      return 4376;
    case 66:
      return 32;
    default:
      return -1;
  }
}

}  // namespace

std::int64_t BinBytes::remaining(std::int64_t offset) const {
  // A negative offset, or one at or past the end, gives 0. That makes int32At and nameAt fail or
  // stop in both cases without reading outside the data.
  if (offset < 0 || offset >= size()) return 0;
  return size() - offset;
}

std::int32_t BinBytes::int32At(std::int64_t offset) const {
  if (remaining(offset) < 4) throwBinError("truncated: needs 4 bytes", offset);
  const std::uint8_t* p = data_ + offset;
  // Assembled byte by byte, so the result does not depend on the host's byte order. A word with
  // its top bit set comes out negative after the cast.
  const std::uint32_t word =
      static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  return static_cast<std::int32_t>(word);
}

std::string BinBytes::nameAt(std::int64_t offset, int fieldSize) const {
  std::string name;
  // At most fieldSize - 1 bytes are taken, clamped to what remains. A field that runs past the end
  // of the data is therefore cut short instead of read past; a 16-byte field yields at most 15
  // characters.
  const std::int64_t limit = std::min<std::int64_t>(fieldSize - 1, remaining(offset));
  for (std::int64_t i = 0; i < limit && data_[offset + i] != 0; ++i)
    name.push_back(static_cast<char>(data_[offset + i]));
  return name;
}

void throwBinError(const std::string& text, std::int64_t offset) {
  throw std::runtime_error("bin model: " + text + " at offset " + std::to_string(offset));
}

bool isTexturedFacetOpcode(std::int32_t opcode) {
  switch (opcode) {
    case 14:
    case 17:
    case 24:
    case 30:
    case 34:
    case 41:
    case 51:
    case 52:
    case 56:
    case 64:
      return true;
    default:
      return false;
  }
}

bool isUntexturedFacetOpcode(std::int32_t opcode) {
  switch (opcode) {
    case 5:
    case 6:
    case 7:
    case 8:
    case 15:
    case 21:
    case 25:
    case 26:
    case 27:
    case 33:
      return true;
    default:
      return false;
  }
}

std::int64_t binRecordSize(const BinBytes& bytes, std::int64_t offset) {
  const std::int32_t opcode = bytes.int32At(offset);
  CountedSize counted{};
  // Fixed-size opcodes, and unknown ones (-1), return here without reading any count.
  if (!countedSize(opcode, counted)) return fixedSize(opcode);
  // The int32 count is widened to 64 bits before the multiply.
  const std::int64_t n = bytes.int32At(offset + counted.countAt);
  if (n < 0)
    throwBinError("negative count " + std::to_string(n) + " in opcode " + std::to_string(opcode),
                  offset);
  const std::int64_t size = counted.base + counted.stride * n;
  if (size > kMaxRecordSize)
    throwBinError("count " + std::to_string(n) + " overflows in opcode " + std::to_string(opcode),
                  offset);
  return size;
}

BinRecord readBinRecord(const BinBytes& bytes, std::int64_t offset) {
  BinRecord record;
  record.opcode = bytes.int32At(offset);
  record.size = binRecordSize(bytes, offset);
  if (record.size < 0) throwBinError("unknown opcode " + std::to_string(record.opcode), offset);
  // Passes only when every byte of the record is present, so the per-record readers can rely on
  // the sized layout.
  const std::int64_t left = bytes.remaining(offset);
  if (left < record.size)
    throwBinError("truncated record (opcode " + std::to_string(record.opcode) + " needs " +
                      std::to_string(record.size) + " bytes, " + std::to_string(left) + " remain)",
                  offset);
  return record;
}

std::int64_t binJumpTarget(const BinBytes& bytes, std::int64_t recordOffset,
                           std::int32_t relative) {
  // The sum is done in 64 bits, so a large or negative relative value cannot wrap. At least 4
  // bytes must remain at the target, so the next opcode read there succeeds.
  const std::int64_t target = recordOffset + relative;
  if (target < 0 || bytes.remaining(target) < 4)
    throwBinError("call/jump target " + std::to_string(target) + " is outside the file",
                  recordOffset);
  return target;
}

}  // namespace fy
