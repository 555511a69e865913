/*
 * Runs each exported input's decode on the task pool and keeps the futures in a vector indexed by
 * export position, so the GL thread can take them in input order. start must have queued an index
 * before take asks for it. take leaves an empty future in its place, so a finished image is held
 * only by its caller. Each read's failure is caught into an exception pointer instead of escaping
 * the worker.
 */
#include "cli/decode_ahead.h"

#include <algorithm>

#include "core/image_files.h"
#include "game/source_image.h"

namespace fwrun {

namespace fs = std::filesystem;

std::shared_ptr<const fw::Image> takeBakedAo(Decoded& decoded,
                                             const std::optional<fs::path>& file) {
  // The worker's read counts only when it looked up the same file that is found at the input's
  // turn; otherwise the AO is read again here, on the calling thread.
  if (file && decoded.bakedAoRead && decoded.bakedAoFile == file) {
    if (decoded.bakedAoError) std::rethrow_exception(decoded.bakedAoError);
    return std::move(decoded.bakedAo);
  }
  if (file) return std::make_shared<const fw::Image>(fw::loadImage(*file));
  return nullptr;
}

void DecodeAhead::start(TaskPool& pool, size_t exportIndex) {
  const std::vector<size_t>& exported = plan_.exported();
  // Example: at exportIndex 0 with five exported inputs, end is min(5, 3) = 3, so exports 0, 1 and
  // 2 are queued; later calls submit only the ones not yet queued.
  const size_t end = std::min(exported.size(), exportIndex + 1 + kDecodedAhead);
  while (decodes_.size() < end) {
    const fs::path input = plan_.inputs()[exported[decodes_.size()]];
    decodes_.push_back(pool.submit([this, input] { return decode(input); }));
  }
}

Decoded DecodeAhead::take(size_t exportIndex) {
  Decoded decoded = decodes_[exportIndex].get();
  decodes_[exportIndex] = {};
  return decoded;
}

Decoded DecodeAhead::decode(const fs::path& input) const {
  Decoded decoded;
  try {
    decoded.image = fy::loadSourceImage(input, gameFolder_, decoded.warnings);
  } catch (...) {
    decoded.error = std::current_exception();
    return decoded;
  }
  // When the batch writes into the baked-AO folder, the AO is not read here and bakedAoRead stays
  // false, so takeBakedAo reads it at the input's turn.
  if (bakedAoWritten_) return decoded;
  decoded.bakedAoRead = true;
  try {
    decoded.bakedAoFile = bakedAoPath(options_, inputName(input), folders_);
    if (decoded.bakedAoFile)
      decoded.bakedAo = std::make_shared<const fw::Image>(fw::loadImage(*decoded.bakedAoFile));
  } catch (...) {
    decoded.bakedAoError = std::current_exception();
  }
  return decoded;
}

}  // namespace fwrun
