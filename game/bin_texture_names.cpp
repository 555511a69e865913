/*
 * Lists the texture names a BIN model refers to, in first-appearance order, without building the
 * model. A keyframe header (opcode 32 or 65) is followed to the frame that findKeyframeFrame
 * returns, and that frame is walked instead. A plain model (opcode 20) is walked from offset 0,
 * taking sub-calls (9, 16) as new runs and jumps (18) in place. Names come from opcodes 13, 62 and
 * 29, and pass through a NameCollector.
 */
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "game/bin_keyframe.h"
#include "game/bin_model.h"
#include "game/bin_records.h"

namespace fy {

namespace {

// Collects names in first-appearance order, dropping empty and repeated ones.
class NameCollector {
 public:
  void offer(std::string name, std::int64_t offset) {
    // Every offer is counted before the empty and repeat filters. Repeated names still use up the
    // element limit, which bounds the work on a hostile file.
    if (++offered_ > kMaxBinModelElements) throwBinError("model too large", offset);
    if (name.empty() || !seen_.insert(name).second) return;
    names_.push_back(std::move(name));
  }
  std::vector<std::string> take() { return std::move(names_); }

 private:
  std::unordered_set<std::string> seen_;
  std::vector<std::string> names_;
  std::int64_t offered_ = 0;
};

void offerNames(const BinBytes& bytes, const BinRecord& record, std::int64_t o,
                NameCollector& names) {
  if (record.opcode == 13) {
    names.offer(bytes.nameAt(o + 8, 16), o);
  } else if (record.opcode == 62) {
    names.offer(bytes.nameAt(o + 8, 64), o);
  } else if (record.opcode == 29) {
    const std::int64_t n = bytes.int32At(o + 8);
    // The n entries of 32 bytes starting at +28 match the record size 28 + 32n. readBinRecord has
    // already checked that n is non-negative and that they all fit.
    for (std::int64_t k = 0; k < n; ++k) names.offer(bytes.nameAt(o + 28 + 32 * k, 16), o);
  }
}

// Walks every stretch of records reachable from offset 0 once, with a work
// list of run starts instead of recursion.
void collectPlainModel(const BinBytes& bytes, NameCollector& names) {
  std::vector<std::int64_t> starts{0};
  std::unordered_set<std::int64_t> visited;
  std::int64_t records = 0;
  while (!starts.empty()) {
    std::int64_t o = starts.back();
    starts.pop_back();
    // A run start that has already been walked is skipped. A part that is called many times is
    // read only once.
    if (!visited.insert(o).second) continue;
    for (;;) {
      // The record count is shared by all runs, so a jump cycle that escapes the visited checks
      // still ends with an error.
      if (++records > kMaxBinRecords) throwBinError("call/jump loop", o);
      // Reaching exactly the end of the data ends the run without an error, just as opcode 0 does.
      if (o == bytes.size()) break;
      const BinRecord record = readBinRecord(bytes, o);
      if (record.opcode == 0) break;
      // A call only queues its target. The current run continues past the call record.
      if (record.opcode == 9 || record.opcode == 16) {
        starts.push_back(binJumpTarget(bytes, o, bytes.int32At(o + 4)));
      } else if (record.opcode == 18) {
        // A jump moves the current run itself. Landing on an offset already seen ends the run.
        o = binJumpTarget(bytes, o, bytes.int32At(o + 4));
        if (!visited.insert(o).second) break;
        continue;
      } else {
        offerNames(bytes, record, o, names);
      }
      o += record.size;
    }
  }
}

void collectModel(const BinBytes& bytes, const FrameLookup& lookup, int depth,
                  NameCollector& names) {
  const std::int32_t opcode = bytes.int32At(0);
  if (opcode == 32 || opcode == 65) {
    const KeyframeFrame frame = findKeyframeFrame(bytes, lookup, depth);
    collectModel(BinBytes(frame.bytes), lookup, depth + 1, names);
    return;
  }
  // Any other first opcode is rejected.
  if (opcode != 20) throwBadFirstOpcode(opcode);
  collectPlainModel(bytes, names);
}

}  // namespace

std::vector<std::string> binTextureNames(const BinBytes& bytes, const FrameLookup& lookup) {
  NameCollector names;
  collectModel(bytes, lookup, 0, names);
  return names.take();
}

}  // namespace fy
