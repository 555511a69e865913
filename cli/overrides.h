#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "core/pipeline_params.h"

namespace fwrun {

// The values one batch generates with: a preset's content without its
// warnings.
struct GenerationSettings {
  fw::PipelineParams params;
  bool useMaskAlpha = false;
};

enum class OverrideKind {
  Number = 0,       // a real number with a range
  WholeNumber = 1,  // a whole number with a range
  Choice = 2,       // one word of a fixed list
  Flag = 3,         // "--name" (on) or "--no-name" (off)
};

// One generator parameter that the command line can override.
struct OverrideSpec {
  const char* name;  // option name without "--"
  OverrideKind kind;
  double min;  // Number and WholeNumber ranges; Flag 0..1, Choice 0..0
  double max;
  std::vector<std::string> choices;                  // Choice rows only, in help order
  void (*apply)(GenerationSettings&, double value);  // writes exactly one field
  const char* description;
};

// The overridable parameters, in help and application order.
const std::vector<OverrideSpec>& overrideTable();

// The row with exactly this name (case-sensitive), or null.
const OverrideSpec* findOverride(const std::string& name);

// The row's choice words in table order, joined with the separator.
std::string joinChoices(const OverrideSpec& row, const char* separator);

// A finite decimal number in from_chars' general form: optional "-",
// digits, fraction, exponent. No "+", white space, hexadecimal, "inf" or "nan".
std::optional<double> parseNumber(const std::string& text);

// The text to store for an override value, or nothing when the row refuses
// it. Ranges are not applied here; out-of-range numbers clamp later.
std::optional<std::string> validateOverrideValue(const OverrideSpec& row, const std::string& text);

// The shortest text that reads back as the same double.
std::string formatShortest(double value);

// Starts from the preset (or the built-in defaults), applies --hexrally /
// --no-hexrally, then every override in table order. A number outside its
// range is clamped and a note appended to notes.
GenerationSettings applyOverrides(const Options& options,
                                  const std::optional<GenerationSettings>& preset,
                                  std::vector<std::string>& notes);

}  // namespace fwrun
