// Feeds arbitrary argument lists (the input split at NUL bytes) to the
// command-line parser, the option-combination check and the overrides. None
// of them may throw for any list.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "cli/overrides.h"

namespace {

std::vector<std::string> splitAtNul(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back().push_back(static_cast<char>(data[i]));
  }
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fwrun::ParseResult parsed = fwrun::parseCommandLine(splitAtNul(data, size));
  const auto* options = std::get_if<fwrun::Options>(&parsed);
  if (options == nullptr) return 0;
  (void)fwrun::checkOptionCombination(*options, true);
  (void)fwrun::checkOptionCombination(*options, false);
  std::vector<std::string> notes;
  (void)fwrun::applyOverrides(*options, std::nullopt, notes);
  return 0;
}
