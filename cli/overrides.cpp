/*
 * Holds the table of generator parameters the command line can override, and turns their stored
 * text into settings. At parse time validateOverrideValue checks each value and stores its text,
 * with choice words lowercased. Later applyOverrides starts from the preset or the defaults,
 * applies --hexrally / --no-hexrally, then walks the table in order. For each row with a stored
 * text it converts that text through overrideValue (clamping numbers, finding a choice's index,
 * reading a flag) and calls the row's setter. The table is built once and shared by every caller.
 */
#include "cli/overrides.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "game/export_types.h"

namespace fwrun {

namespace {

using Kind = OverrideKind;
using S = GenerationSettings;

// Choice setters get the index of the chosen word; the first word maps to
// 0 and the others to the field's remaining values.
int32_t choiceOfTwo(double index) {
  // Index 0 gives 0 and any other index gives 1; for example "scharr", at index 1 of the filter's
  // choices, becomes 1.
  return index == 0 ? 0 : 1;
}
int32_t falloffChoice(double index) {
  // Maps the falloff words by position: "none" is 0, "linear" is 1, and "square" (or any later
  // index) is 2.
  return index == 0 ? 0 : index == 1 ? 1 : 2;
}

// Whole numbers arrive whole and inside their range.
int32_t whole(double v) {
  // Truncates toward zero. Validation refuses fractions and magnitudes above 1e9, and clamping
  // narrows the value to the row's range (at most 0..255 here), so the cast always fits.
  return static_cast<int32_t>(v);
}

// Row order is the order of help and of application. Choice rows carry a 0..0 range that no code
// path clamps against, and each setter writes one field.
std::vector<OverrideSpec> buildTable() {
  // clang-format off
  return {
    {"strength", Kind::Number, 0.01, 5, {},
     [](S& s, double v) { s.params.normal.strength = v; }, "normal map strength"},
    {"level", Kind::Number, 4, 10, {},
     [](S& s, double v) { s.params.normal.level = v; }, "normal map level"},
    {"blur", Kind::WholeNumber, -32, 32, {},
     [](S& s, double v) { s.params.normal.blurSharp = whole(v); },
     "normal map blur (negative) / sharpen (positive)"},
    {"filter", Kind::Choice, 0, 0, {"sobel", "scharr"},
     [](S& s, double v) { s.params.normal.filter = choiceOfTwo(v); }, "normal filter"},
    {"invert-r", Kind::Flag, 0, 1, {},
     [](S& s, double v) { s.params.normal.invertR = v != 0; }, "invert the normal's red"},
    {"invert-g", Kind::Flag, 0, 1, {},
     [](S& s, double v) { s.params.normal.invertG = v != 0; }, "invert the normal's green"},
    {"invert-height", Kind::Flag, 0, 1, {},
     [](S& s, double v) { s.params.normal.invertHeight = v != 0; }, "invert the height"},
    {"remap-z", Kind::Flag, 0, 1, {},
     [](S& s, double v) { s.params.normal.remapZ = v != 0; }, "remap Z to 0..1"},
    {"height-source", Kind::Choice, 0, 0, {"red", "luminance"},
     [](S& s, double v) { s.params.normal.heightSource = choiceOfTwo(v); },
     "height from the red channel or the luminance"},
    {"ao-strength", Kind::Number, 0, 1, {},
     [](S& s, double v) { s.params.ao.strength = v; }, "AO strength"},
    {"ao-mean", Kind::Number, 0, 1, {},
     [](S& s, double v) { s.params.ao.mean = v; }, "AO mean"},
    {"ao-range", Kind::Number, 0.01, 1, {},
     [](S& s, double v) { s.params.ao.range = v; }, "AO range"},
    {"ao-blur", Kind::WholeNumber, -32, 32, {},
     [](S& s, double v) { s.params.ao.blurSharp = whole(v); }, "AO blur / sharpen"},
    {"ao-invert", Kind::Flag, 0, 1, {},
     [](S& s, double v) { s.params.ao.invert = v != 0; }, "invert the AO"},
    {"spec-strength", Kind::Number, 0, 1, {},
     [](S& s, double v) { s.params.specular.strength = v; }, "specular strength"},
    {"spec-mean", Kind::Number, 0, 1, {},
     [](S& s, double v) { s.params.specular.mean = v; }, "specular mean"},
    {"spec-range", Kind::Number, 0.01, 1, {},
     [](S& s, double v) { s.params.specular.range = v; }, "specular range"},
    {"spec-falloff", Kind::Choice, 0, 0, {"none", "linear", "square"},
     [](S& s, double v) { s.params.specular.falloff = falloffChoice(v); }, "specular falloff"},
    {"spec-invert", Kind::Flag, 0, 1, {},
     [](S& s, double v) { s.params.specular.invert = v != 0; }, "invert the specular map"},
    {"disp-contrast", Kind::Number, -1, 0.99, {},
     [](S& s, double v) { s.params.displacement.contrast = v; }, "displacement contrast"},
    {"disp-blur", Kind::WholeNumber, -32, 32, {},
     [](S& s, double v) { s.params.displacement.blurSharp = whole(v); },
     "displacement blur / sharpen"},
    {"disp-invert", Kind::Flag, 0, 1, {},
     [](S& s, double v) { s.params.displacement.invert = v != 0; },
     "invert the displacement map"},
    {"gutter", Kind::Flag, 0, 1, {},
     [](S& s, double v) { s.params.gutter.enabled = v != 0; }, "gutter-aware generation"},
    {"gutter-threshold", Kind::WholeNumber, 0, 255, {},
     [](S& s, double v) { s.params.gutter.options.threshold = whole(v); },
     "gutter detection threshold"},
    {"gutter-min-fraction", Kind::Number, 0.001, 1, {},
     [](S& s, double v) { s.params.gutter.options.minEnclosedFraction = v; },
     "smallest enclosed fraction counted as a gutter"},
    {"gutter-edge-band", Kind::WholeNumber, 0, 8, {},
     [](S& s, double v) { s.params.gutter.edgeBand = whole(v); },
     "gutter edge band in texels"},
    {"mask-alpha", Kind::Flag, 0, 1, {},
     [](S& s, double v) { s.useMaskAlpha = v != 0; },
     "use the specular mask as _N alpha (Hexrally style)"},
  };
  // clang-format on
}

// The value to apply for a stored override text: numbers clamped into the
// row's range (with a note when they lie outside), the index of a choice
// word, 1 or 0 for a flag. A text the parser would not have stored gives
// nothing, and the row is left alone.
std::optional<double> overrideValue(const OverrideSpec& row, const std::string& text,
                                    std::vector<std::string>& notes) {
  // The stored text has already passed validateOverrideValue, so a nullopt here is only a guard.
  switch (row.kind) {
    case OverrideKind::Number:
    case OverrideKind::WholeNumber: {
      const std::optional<double> v = parseNumber(text);
      if (!v) return std::nullopt;
      // For example "--strength 7" clamps to 5 and adds the note "--strength 7 clamped to 5
      // (allowed 0.01..5)".
      const double clamped = std::clamp(*v, row.min, row.max);
      if (clamped != *v)
        notes.push_back("--" + std::string(row.name) + " " + text + " clamped to " +
                        formatShortest(clamped) + " (allowed " + formatShortest(row.min) + ".." +
                        formatShortest(row.max) + ")");
      return clamped;
    }
    case OverrideKind::Choice: {
      // Validation already lowercased the word, so an exact match finds it; the returned value is
      // the word's position in the row's list.
      const auto it = std::find(row.choices.begin(), row.choices.end(), text);
      if (it == row.choices.end()) return std::nullopt;
      return static_cast<double>(it - row.choices.begin());
    }
    case OverrideKind::Flag:
      // Only the text "1" turns the field on; any other stored text turns it off.
      return text == "1" ? 1.0 : 0.0;
  }
  // Reached only when the kind holds a value outside the four enumerators.
  return std::nullopt;
}

}  // namespace

const std::vector<OverrideSpec>& overrideTable() {
  // A function-local static is built on the first call, and its initialisation is thread-safe, so
  // every later call returns the same vector.
  static const std::vector<OverrideSpec> table = buildTable();
  return table;
}

const OverrideSpec* findOverride(const std::string& name) {
  // Linear scan with an exact, case-sensitive comparison, so "Strength" finds nothing and the
  // result is null.
  for (const OverrideSpec& row : overrideTable())
    if (name == row.name) return &row;
  return nullptr;
}

std::string joinChoices(const OverrideSpec& row, const char* separator) {
  std::string text;
  for (size_t i = 0; i < row.choices.size(); ++i) {
    if (i > 0) text += separator;
    text += row.choices[i];
  }
  return text;
}

std::optional<double> parseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  double value = 0;
  const char* end = text.data() + text.size();
  // The general format accepts both fixed and scientific forms. A leading "+" or space fails to
  // parse, and an out-of-range magnitude sets ec. Checking ptr != end refuses trailing text such
  // as "1x", and isfinite refuses the "inf" and "nan" that from_chars accepts.
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::string> validateOverrideValue(const OverrideSpec& row, const std::string& text) {
  switch (row.kind) {
    case OverrideKind::Number:
      if (!parseNumber(text)) return std::nullopt;
      return text;
    case OverrideKind::WholeNumber: {
      const std::optional<double> v = parseNumber(text);
      // "3.0" passes because it equals its floor, "2.5" is refused, and 1e10 is refused by the 1e9
      // bound.
      if (!v || *v != std::floor(*v) || std::fabs(*v) > 1e9) return std::nullopt;
      return text;
    }
    case OverrideKind::Choice: {
      // The lowercased word is what gets stored, so "Scharr" is stored as "scharr" and is later
      // matched exactly.
      const std::string word = toLowerAscii(text);
      if (std::find(row.choices.begin(), row.choices.end(), word) == row.choices.end())
        return std::nullopt;
      return word;
    }
    case OverrideKind::Flag:
      // Flag text is stored as given; overrideValue then reads only "1" as on.
      return text;
  }
  return std::nullopt;
}

std::string formatShortest(double value) {
  char buffer[64];
  // to_chars without a format or precision writes the shortest text that reads back as the same
  // double; for example 0.01 gives "0.01". If it fails, an empty string is returned.
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return std::string();
  return std::string(buffer, ptr);
}

GenerationSettings applyOverrides(const Options& options,
                                  const std::optional<GenerationSettings>& preset,
                                  std::vector<std::string>& notes) {
  // With no preset, the run starts from default-constructed settings.
  GenerationSettings settings = preset.value_or(GenerationSettings{});
  // Only an explicit --hexrally or --no-hexrally replaces the preset's style.
  if (options.hexrally) settings.params.hexrallyStyle = *options.hexrally;
  for (const OverrideSpec& row : overrideTable()) {
    const auto found = options.overrides.find(row.name);
    if (found == options.overrides.end()) continue;
    const std::optional<double> v = overrideValue(row, found->second, notes);
    // A row whose text does not convert leaves the preset's value in place.
    if (v) row.apply(settings, *v);
  }
  return settings;
}

}  // namespace fwrun
