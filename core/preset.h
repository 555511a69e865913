#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/pipeline_params.h"

namespace fw {

// One saved set of generator parameters.
struct Preset {
  PipelineParams params;
  bool useMaskAlpha = false;
  // Repairs made while reading, in the order they were made; not written.
  std::vector<std::string> warnings;
};

// Reads a preset file's text. Missing, mistyped or out-of-range values fall
// back to their defaults or nearest bound with a warning each. Throws
// std::invalid_argument only for text that is not JSON or not an object.
Preset readPreset(std::string_view text);

// The canonical file text: sorted keys, two-space indent, final newline.
std::string presetToJson(const Preset& preset);

// Throws std::runtime_error "cannot read preset P: <reason>", "failed
// reading preset P" or "bad preset P: <reason>".
Preset loadPresetFile(const std::filesystem::path& path);

// Replaces the file in one step, so a failure never leaves a truncated
// preset. Throws std::runtime_error "cannot write preset P" or
// "failed writing preset P".
void savePreset(const std::filesystem::path& path, const Preset& preset);

// The ".json" files (any case) directly inside a folder, sorted by their
// lower-cased names; an unreadable folder gives what could be listed.
std::vector<std::filesystem::path> listPresetFiles(const std::filesystem::path& folder);

// A copy of JSON text in which every number too large for a finite double
// (outside strings) is replaced by null.
std::string neutraliseOverflowingNumbers(std::string_view text);

}  // namespace fw
