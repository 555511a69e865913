/*
 * Tests the table of value options behind the command line and the steps that use it. findOverride
 * looks a row up by exact name, and validateOverrideValue turns typed text into the text kept in
 * Options::overrides. applyOverrides reads those texts into GenerationSettings, starting from a
 * preset or the defaults, clamping each value to its row's range and adding a note for each clamp.
 * parseNumber and formatShortest are checked as the strict number reader and the shortest number
 * writer.
 */
#include "cli/overrides.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fwrun::OverrideKind;

// The table holds 27 rows in the order help lists them. overrideTable returns the same object on
// each call, checked by address.
TEST(OverrideTable, RowsInHelpOrder) {
  const char* const names[] = {"strength",
                               "level",
                               "blur",
                               "filter",
                               "invert-r",
                               "invert-g",
                               "invert-height",
                               "remap-z",
                               "height-source",
                               "ao-strength",
                               "ao-mean",
                               "ao-range",
                               "ao-blur",
                               "ao-invert",
                               "spec-strength",
                               "spec-mean",
                               "spec-range",
                               "spec-falloff",
                               "spec-invert",
                               "disp-contrast",
                               "disp-blur",
                               "disp-invert",
                               "gutter",
                               "gutter-threshold",
                               "gutter-min-fraction",
                               "gutter-edge-band",
                               "mask-alpha"};
  const auto& table = fwrun::overrideTable();
  ASSERT_EQ(table.size(), 27u);
  for (size_t i = 0; i < table.size(); ++i) EXPECT_STREQ(table[i].name, names[i]);
  EXPECT_EQ(&fwrun::overrideTable(), &table);
}

// findOverride matches the whole name, case included: a different case, a trailing space, a prefix
// or an empty name all give nullptr.
TEST(OverrideTable, FindIsExactAndCaseSensitive) {
  ASSERT_NE(fwrun::findOverride("ao-blur"), nullptr);
  EXPECT_EQ(fwrun::findOverride("ao-blur")->kind, OverrideKind::WholeNumber);
  EXPECT_EQ(fwrun::findOverride("Strength"), nullptr);
  EXPECT_EQ(fwrun::findOverride("strength "), nullptr);
  EXPECT_EQ(fwrun::findOverride("ao"), nullptr);
  EXPECT_EQ(fwrun::findOverride(""), nullptr);
}

// parseNumber accepts plain decimal or exponent form with an optional leading minus only. It
// refuses a '+', spaces at either end, hex, inf and nan in any spelling, a comma, trailing letters
// and a lone '-'. It also refuses a value that overflows or underflows a double, such as 1e400 or
// 1e-400.
TEST(ParseNumber, AcceptsOnlyFiniteGeneralForm) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"-0.5", true, -0.5}, {"2e-1", true, 0.2}, {"4.0", true, 4.0},  {"1e3", true, 1000},
      {"0", true, 0},       {"+5", false, 0},    {" 5", false, 0},    {"5 ", false, 0},
      {"0x10", false, 0},   {"inf", false, 0},   {"-inf", false, 0},  {"infinity", false, 0},
      {"nan", false, 0},    {"NaN", false, 0},   {"1e400", false, 0}, {"-1e400", false, 0},
      {"1e-400", false, 0}, {"", false, 0},      {"5x", false, 0},    {"1,5", false, 0},
      {"-", false, 0},
  };
  for (const Case& c : cases) {
    const std::optional<double> v = fwrun::parseNumber(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << '"' << c.text << '"';
    // Values are compared only when both sides expect success, so a wrong acceptance is reported
    // once, by the has_value check.
    if (v && c.ok) {
      EXPECT_EQ(*v, c.value) << c.text;
    }
  }
}

// Numbers are stored as typed. Whole-number rows accept '1e3' and '1e9' but refuse a fraction, and
// 5000000000 is refused while 1e9 passes. Choices are stored lowercased, and a height-source text
// that is none of its choices is refused.
TEST(ValidateOverrideValue, WholeNumbersChoicesAndNumbers) {
  struct Case {
    const char* row;
    const char* text;
    const char* stored;  // null: refused
  };
  const Case cases[] = {
      {"strength", "3", "3"},
      {"strength", "-1e2", "-1e2"},
      {"strength", "inf", nullptr},
      {"strength", "nan", nullptr},
      {"level", "4.0", "4.0"},
      {"blur", "1e3", "1e3"},
      {"blur", "-5", "-5"},
      {"blur", "2.5", nullptr},
      {"blur", "5000000000", nullptr},
      {"blur", "1e9", "1e9"},
      {"blur", "-1e9", "-1e9"},
      {"blur", "nan", nullptr},
      {"filter", "SCHARR", "scharr"},
      {"filter", "prewitt", nullptr},
      {"spec-falloff", "Linear", "linear"},
      {"height-source", "Lumin\xc3\xa4nce", nullptr},
  };
  for (const Case& c : cases) {
    const fwrun::OverrideSpec* row = fwrun::findOverride(c.row);
    ASSERT_NE(row, nullptr) << c.row;
    const std::optional<std::string> stored = fwrun::validateOverrideValue(*row, c.text);
    if (c.stored == nullptr)
      EXPECT_FALSE(stored.has_value()) << c.row << " " << c.text;
    else
      EXPECT_EQ(stored.value_or("(refused)"), c.stored) << c.row << " " << c.text;
  }
}

// formatShortest writes the fewest digits that read back to the same double. Since 0.1 + 0.2 is
// not exactly 0.3, it keeps seventeen significant digits.
TEST(FormatShortest, ShortestReadBackText) {
  EXPECT_EQ(fwrun::formatShortest(0.01), "0.01");
  EXPECT_EQ(fwrun::formatShortest(5), "5");
  EXPECT_EQ(fwrun::formatShortest(-32), "-32");
  EXPECT_EQ(fwrun::formatShortest(0.99), "0.99");
  EXPECT_EQ(fwrun::formatShortest(0.001), "0.001");
  EXPECT_EQ(fwrun::formatShortest(0.1 + 0.2), "0.30000000000000004");
}

// Builds Options with only overrides set, so every other field keeps its default.
fwrun::Options withOverrides(std::map<std::string, std::string> overrides) {
  fwrun::Options options;
  options.overrides = std::move(overrides);
  return options;
}

// A value outside its row's range is clamped to the nearer end and noted with the text as typed,
// the clamped value and the range. In-range values give no note. For example, blur 1e3 is read as
// 1000 and becomes 32 of -32..32, and disp-contrast 1 becomes 0.99 of -1..0.99.
TEST(ApplyOverrides, OutOfRangeValuesClampWithNotes) {
  struct Case {
    const char* name;
    const char* text;
    const char* note;  // null: no note
  };
  const Case cases[] = {
      {"strength", "0", "--strength 0 clamped to 0.01 (allowed 0.01..5)"},
      {"blur", "1e3", "--blur 1e3 clamped to 32 (allowed -32..32)"},
      {"blur", "1e9", "--blur 1e9 clamped to 32 (allowed -32..32)"},
      {"ao-blur", "-1e9", "--ao-blur -1e9 clamped to -32 (allowed -32..32)"},
      {"level", "4.0", nullptr},
      {"level", "10.5", "--level 10.5 clamped to 10 (allowed 4..10)"},
      {"disp-contrast", "1", "--disp-contrast 1 clamped to 0.99 (allowed -1..0.99)"},
      {"gutter-min-fraction", "0", "--gutter-min-fraction 0 clamped to 0.001 (allowed 0.001..1)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> notes;
    fwrun::applyOverrides(withOverrides({{c.name, c.text}}), std::nullopt, notes);
    if (c.note == nullptr)
      EXPECT_TRUE(notes.empty()) << c.name;
    else
      EXPECT_EQ(notes, std::vector<std::string>{c.note});
  }
  // All five overrides at once: the clamped values land in params, and ao-blur -7, inside its
  // range, is kept.
  std::vector<std::string> notes;
  const fwrun::GenerationSettings s = fwrun::applyOverrides(withOverrides({{"strength", "0"},
                                                                           {"blur", "1e3"},
                                                                           {"level", "10.5"},
                                                                           {"disp-contrast", "1"},
                                                                           {"ao-blur", "-7"}}),
                                                            std::nullopt, notes);
  EXPECT_EQ(s.params.normal.strength, 0.01);
  EXPECT_EQ(s.params.normal.blurSharp, 32);
  EXPECT_EQ(s.params.normal.level, 10);
  EXPECT_EQ(s.params.displacement.contrast, 0.99);
  EXPECT_EQ(s.params.ao.blurSharp, -7);
}

// Notes follow table order, not the map's key order: strength comes before ao-mean in the table,
// though 'ao-mean' sorts first.
TEST(ApplyOverrides, NotesComeInTableOrder) {
  std::vector<std::string> notes;
  fwrun::applyOverrides(withOverrides({{"ao-mean", "2"}, {"strength", "9"}}), std::nullopt, notes);
  EXPECT_EQ(notes, (std::vector<std::string>{"--strength 9 clamped to 5 (allowed 0.01..5)",
                                             "--ao-mean 2 clamped to 1 (allowed 0..1)"}));
}

// Choices become indexes (scharr 1, luminance 1, none 0), and '1' and '0' texts become flags. The
// whole numbers go to the gutter fields, and hexrally false turns hexrallyStyle off. All are in
// range, so no note is written.
TEST(ApplyOverrides, ChoicesFlagsAndStyle) {
  std::vector<std::string> notes;
  fwrun::Options options = withOverrides({{"filter", "scharr"},
                                          {"height-source", "luminance"},
                                          {"spec-falloff", "none"},
                                          {"gutter", "1"},
                                          {"invert-r", "1"},
                                          {"ao-invert", "0"},
                                          {"mask-alpha", "1"},
                                          {"gutter-threshold", "200"},
                                          {"gutter-edge-band", "3"}});
  options.hexrally = false;
  const fwrun::GenerationSettings s = fwrun::applyOverrides(options, std::nullopt, notes);
  EXPECT_EQ(s.params.normal.filter, 1);
  EXPECT_EQ(s.params.normal.heightSource, 1);
  EXPECT_EQ(s.params.specular.falloff, 0);
  EXPECT_TRUE(s.params.gutter.enabled);
  EXPECT_TRUE(s.params.normal.invertR);
  EXPECT_FALSE(s.params.ao.invert);
  EXPECT_TRUE(s.useMaskAlpha);
  EXPECT_EQ(s.params.gutter.options.threshold, 200);
  EXPECT_EQ(s.params.gutter.edgeBand, 3);
  EXPECT_FALSE(s.params.hexrallyStyle);
  EXPECT_TRUE(notes.empty());
}

// With no preset the result equals the default PipelineParams with mask alpha off. With a preset,
// its fields stand unless an override or a style switch names them. Here hexrallyStyle false, ao
// strength 0.25 and useMaskAlpha survive, while spec-falloff square gives 2 and ao-invert sets
// invert. An explicit hexrally true replaces the preset's style.
TEST(ApplyOverrides, StartsFromThePresetOrTheDefaults) {
  std::vector<std::string> notes;
  const fwrun::GenerationSettings defaults =
      fwrun::applyOverrides(fwrun::Options{}, std::nullopt, notes);
  EXPECT_EQ(defaults.params, fw::PipelineParams{});
  EXPECT_FALSE(defaults.useMaskAlpha);

  fwrun::GenerationSettings preset;
  preset.params.hexrallyStyle = false;
  preset.params.ao.strength = 0.25;
  preset.useMaskAlpha = true;
  const fwrun::GenerationSettings kept = fwrun::applyOverrides(
      withOverrides({{"spec-falloff", "square"}, {"ao-invert", "1"}}), preset, notes);
  EXPECT_FALSE(kept.params.hexrallyStyle);
  EXPECT_EQ(kept.params.ao.strength, 0.25);
  EXPECT_TRUE(kept.useMaskAlpha);
  EXPECT_EQ(kept.params.specular.falloff, 2);
  EXPECT_TRUE(kept.params.ao.invert);

  fwrun::Options on;
  on.hexrally = true;
  EXPECT_TRUE(fwrun::applyOverrides(on, preset, notes).params.hexrallyStyle);
  EXPECT_TRUE(notes.empty());
}

// Stored texts that validateOverrideValue would refuse are skipped without a note, leaving those
// rows at their defaults.
TEST(ApplyOverrides, StoredTextsThatAreNotValuesLeaveTheirRow) {
  std::vector<std::string> notes;
  const fwrun::GenerationSettings s = fwrun::applyOverrides(
      withOverrides({{"strength", "inf"}, {"filter", "prewitt"}}), std::nullopt, notes);
  EXPECT_EQ(s.params, fw::PipelineParams{});
  EXPECT_TRUE(notes.empty());
}

}  // namespace
