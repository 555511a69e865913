/*
 * Tests the preset text format and the preset files built on it. Writing a default Preset gives
 * one fixed canonical text. Reading repairs each bad or missing field to a clamped or default
 * value and adds one warning per repair. Overflowing numbers are turned into null before parsing,
 * and text that is not a JSON object is refused with std::invalid_argument. The file tests run
 * savePreset, loadPresetFile and listPresetFiles in the TempFolderTest folder, where failures
 * become std::runtime_error messages that name the path. Most reading cases start from
 * kDefaultPresetText through defaultsWith, so each input differs from the defaults in one member
 * only.
 */
#include "core/preset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/file_bytes.h"
#include "tests/core/temp_folder_test.h"
#include "tests/message_of.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The exact text presetToJson must give for a default Preset. Members are sorted by name at every
// level, indented by two spaces, and followed by a trailing newline. Reading it back must give no
// warnings and the default values.
const char* const kDefaultPresetText = R"({
  "ao": {
    "blurSharp": 0,
    "invert": false,
    "mean": 1.0,
    "range": 1.0,
    "strength": 0.5
  },
  "displacement": {
    "blurSharp": 0,
    "contrast": -0.5,
    "invert": false
  },
  "gutter": {
    "edgeBand": 1,
    "enabled": false,
    "minEnclosedFraction": 0.01,
    "threshold": 8
  },
  "hexrallyStyle": true,
  "normal": {
    "blurSharp": 0,
    "filter": "sobel",
    "heightSource": "red",
    "invertG": false,
    "invertHeight": false,
    "invertR": false,
    "level": 7.0,
    "remapZ": false,
    "strength": 2.5
  },
  "specular": {
    "falloff": "linear",
    "invert": false,
    "mean": 1.0,
    "range": 1.0,
    "strength": 1.0
  },
  "useMaskAlpha": false,
  "version": 1
}
)";

// Narrows fwtest::messageOf to the exception type that readPreset throws for text it refuses, so
// tests compare message strings directly.
std::string invalidArgumentOf(const std::function<void()>& f) {
  return fwtest::messageOf<std::invalid_argument>(f);
}

// Narrows fwtest::messageOf to the exception type that the file functions throw, whose messages
// carry the path.
std::string runtimeErrorOf(const std::function<void()>& f) {
  return fwtest::messageOf<std::runtime_error>(f);
}

TEST(PresetWriting, DefaultsGiveTheCanonicalText) {
  EXPECT_EQ(fw::presetToJson(fw::Preset{}), kDefaultPresetText);
  const fw::Preset back = fw::readPreset(kDefaultPresetText);
  EXPECT_TRUE(back.warnings.empty());
  EXPECT_TRUE(back.params == fw::PipelineParams{});
  EXPECT_FALSE(back.useMaskAlpha);
}

// Every member is set away from its default, so a field that is dropped or mixed up on either side
// shows as a mismatch. The last check, on the rewritten text, proves that writing is stable after
// one round trip.
TEST(PresetWriting, EveryFieldRoundTrips) {
  fw::Preset preset;
  fw::PipelineParams& p = preset.params;
  p.normal = {0.75, 9.25, -3, 1, true, true, true, true, 1};
  p.ao = {0.25, 0.125, 0.5, 4, true};
  p.specular = {0.3, 0.7, 0.1, 2, true};
  p.displacement = {0.9, -7, true};
  p.hexrallyStyle = false;
  p.gutter.enabled = true;
  p.gutter.options = {200, 0.123456789};
  p.gutter.edgeBand = 8;
  preset.useMaskAlpha = true;
  preset.warnings = {"not written"};
  const std::string text = fw::presetToJson(preset);
  // Warnings belong to a reading and are never serialized, so text written from a Preset carrying
  // warnings reads back with none.
  EXPECT_EQ(text.find("not written"), std::string::npos);
  const fw::Preset back = fw::readPreset(text);
  EXPECT_TRUE(back.warnings.empty()) << back.warnings.front();
  EXPECT_TRUE(back.params == p);
  EXPECT_TRUE(back.useMaskAlpha);
  EXPECT_EQ(fw::presetToJson(back), text);

  // Falloff is written as a name, so each of the three values must map to a distinct name and
  // back.
  for (int32_t falloff : {0, 1, 2}) {
    preset.params.specular.falloff = falloff;
    EXPECT_EQ(fw::readPreset(fw::presetToJson(preset)).params.specular.falloff, falloff);
  }
}

// The warnings follow a fixed order: version, then the two top-level flags, then the sections
// normal, ao, specular, displacement, gutter. This is the reader's order, not the alphabetical
// order of the text.
TEST(PresetReading, EmptyObjectGivesDefaultsWithWarningsInOrder) {
  const fw::Preset preset = fw::readPreset("{}");
  EXPECT_TRUE(preset.params == fw::PipelineParams{});
  EXPECT_EQ(preset.warnings, (std::vector<std::string>{
                                 "version is missing; assumed 1",
                                 "hexrallyStyle is missing; default used",
                                 "useMaskAlpha is missing; default used",
                                 "normal is missing; defaults used",
                                 "ao is missing; defaults used",
                                 "specular is missing; defaults used",
                                 "displacement is missing; defaults used",
                                 "gutter is missing; defaults used",
                             }));
}

// The default preset with one member replaced (a null value removes it).
std::string defaultsWith(const std::string& pointer, const json& value) {
  // The canonical text is reparsed on each call, so each case changes only its own copy.
  json doc = json::parse(kDefaultPresetText);
  const json::json_pointer where(pointer);
  // A discarded value marks removal because null is a real JSON value with its own case
  // (specular.range). For "/normal/level", parent_pointer() is "/normal" and back() is "level",
  // which is erased there.
  if (value.is_discarded())
    doc[where.parent_pointer()].erase(where.back());
  else
    doc[where] = value;
  // dump() gives compact text with no spaces, which the string search in
  // OverflowingNumbersReadAsNull depends on.
  return doc.dump();
}

// Parsed text can never hold a discarded value, so it can serve as the removal marker in
// RepairCase.
const json kRemove = json(json::value_t::discarded);

// One edit to the default preset, the single warning it must cause, and a predicate on the
// repaired result.
struct RepairCase {
  std::string pointer;
  json value;
  std::string warning;  // empty: none
  std::function<bool(const fw::Preset&)> check;
};

TEST(PresetReading, RepairsEachFieldWithItsWarning) {
  using P = const fw::Preset&;
  // Out-of-range numbers are clamped, and the warning names the bounds. A wrong type, or a
  // fraction where a whole number is needed (5.0, "3"), gives the default instead. Values beyond
  // 32 or even 64 bits still clamp to 0..255. Names are matched case-sensitively, so "Sobel" is
  // refused. A version of 0 or -5 passes silently, 2 warns but loads, and unknown members are
  // ignored.
  const std::vector<RepairCase> cases = {
      {"/normal/level", 12, "normal.level clamped to 10.0 (allowed 4.0..10.0)",
       [](P p) { return p.params.normal.level == 10.0; }},
      {"/normal/strength", 7, "normal.strength clamped to 5.0 (allowed 0.01..5.0)",
       [](P p) { return p.params.normal.strength == 5.0; }},
      {"/normal/strength", 0.001, "normal.strength clamped to 0.01 (allowed 0.01..5.0)",
       [](P p) { return p.params.normal.strength == 0.01; }},
      {"/normal/strength", 3, "", [](P p) { return p.params.normal.strength == 3.0; }},
      {"/ao/strength", -0.5, "ao.strength clamped to 0.0 (allowed 0.0..1.0)",
       [](P p) { return p.params.ao.strength == 0.0; }},
      {"/displacement/contrast", 1.0, "displacement.contrast clamped to 0.99 (allowed -1.0..0.99)",
       [](P p) { return p.params.displacement.contrast == 0.99; }},
      {"/gutter/minEnclosedFraction", 0,
       "gutter.minEnclosedFraction clamped to 0.001 (allowed 0.001..1.0)",
       [](P p) { return p.params.gutter.options.minEnclosedFraction == 0.001; }},
      {"/ao/mean", "0.5", "ao.mean is not a finite number; default used",
       [](P p) { return p.params.ao.mean == 1.0; }},
      {"/specular/range", nullptr, "specular.range is not a finite number; default used",
       [](P p) { return p.params.specular.range == 1.0; }},
      {"/normal/blurSharp", 5.0, "normal.blurSharp is not a whole number; default used",
       [](P p) { return p.params.normal.blurSharp == 0; }},
      {"/normal/blurSharp", -40, "normal.blurSharp clamped to -32 (allowed -32..32)",
       [](P p) { return p.params.normal.blurSharp == -32; }},
      {"/ao/blurSharp", "3", "ao.blurSharp is not a whole number; default used",
       [](P p) { return p.params.ao.blurSharp == 0; }},
      {"/gutter/edgeBand", 9, "gutter.edgeBand clamped to 8 (allowed 0..8)",
       [](P p) { return p.params.gutter.edgeBand == 8; }},
      {"/gutter/threshold", -3000000000LL, "gutter.threshold clamped to 0 (allowed 0..255)",
       [](P p) { return p.params.gutter.options.threshold == 0; }},
      {"/gutter/threshold", 5000000000LL, "gutter.threshold clamped to 255 (allowed 0..255)",
       [](P p) { return p.params.gutter.options.threshold == 255; }},
      {"/gutter/threshold", 18446744073709551615ULL,
       "gutter.threshold clamped to 255 (allowed 0..255)",
       [](P p) { return p.params.gutter.options.threshold == 255; }},
      {"/normal/filter", "Sobel", "normal.filter is not one of the known values; default used",
       [](P p) { return p.params.normal.filter == 0; }},
      {"/normal/filter", "scharr", "", [](P p) { return p.params.normal.filter == 1; }},
      {"/normal/heightSource", 1,
       "normal.heightSource is not one of the known values; default used",
       [](P p) { return p.params.normal.heightSource == 0; }},
      {"/specular/falloff", "none", "", [](P p) { return p.params.specular.falloff == 0; }},
      {"/hexrallyStyle", "yes", "hexrallyStyle is not true or false; default used",
       [](P p) { return p.params.hexrallyStyle; }},
      {"/useMaskAlpha", true, "", [](P p) { return p.useMaskAlpha; }},
      {"/ao/invert", 1, "ao.invert is not true or false; default used",
       [](P p) { return !p.params.ao.invert; }},
      {"/normal/level", kRemove, "normal.level is missing; default used",
       [](P p) { return p.params.normal.level == 7.0; }},
      {"/ao", 3, "ao is not an object; defaults used",
       [](P p) { return p.params.ao == fw::AoUiParams{}; }},
      {"/gutter", kRemove, "gutter is missing; defaults used",
       [](P p) { return p.params.gutter == fw::GutterParams{}; }},
      {"/version", 2,
       "made by a newer Brindlemoor (preset version 2, this one reads 1); loading what it can",
       [](P p) { return p.params == fw::PipelineParams{}; }},
      {"/version", 1.0, "version is not a whole number; assumed 1", [](P) { return true; }},
      {"/version", "1", "version is not a whole number; assumed 1", [](P) { return true; }},
      {"/version", 0, "", [](P) { return true; }},
      {"/version", -5, "", [](P) { return true; }},
      {"/version", kRemove, "version is missing; assumed 1", [](P) { return true; }},
      {"/normal/unknownMember", 5, "", [](P p) { return p.params == fw::PipelineParams{}; }},
      {"/extra", json::array({1, 2}), "", [](P) { return true; }},
  };
  // Each case must give exactly its one warning, or none when the warning is empty, so an extra
  // repair from the edit also fails.
  for (const RepairCase& c : cases) {
    const std::string text = defaultsWith(c.pointer, c.value);
    const fw::Preset preset = fw::readPreset(text);
    const std::vector<std::string> expected =
        c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning};
    EXPECT_EQ(preset.warnings, expected) << text;
    EXPECT_TRUE(c.check(preset)) << text;
  }
}

TEST(PresetReading, OverflowingNumbersReadAsNull) {
  std::string text = defaultsWith("/normal/strength", 0.0);
  // normal.strength is first set to 0.0 so the compact text holds the unique 14-character token
  // "strength":0.0; ao and specular have other strengths. Swapping in 1e999 gives a number no
  // double can hold. It reads as null, so the default 2.5 is used with the non-finite warning.
  text.replace(text.find("\"strength\":0.0"), 14, "\"strength\":1e999");
  const fw::Preset preset = fw::readPreset(text);
  EXPECT_EQ(preset.params.normal.strength, 2.5);
  EXPECT_EQ(preset.warnings,
            (std::vector<std::string>{"normal.strength is not a finite number; default used"}));
}

// Only number tokens outside strings are replaced. An escaped quote does not end a string, text
// inside an unterminated string stays as it is, and a malformed token such as 1e999e is left for
// the parser to refuse.
TEST(PresetReading, NeutralisingLeavesStringsAndFiniteNumbersAlone) {
  EXPECT_EQ(fw::neutraliseOverflowingNumbers(R"({"a":1e999,"b":"1e999","c":-2e400,"d":1.5e3})"),
            R"({"a":null,"b":"1e999","c":null,"d":1.5e3})");
  EXPECT_EQ(fw::neutraliseOverflowingNumbers(R"(["x\"1e999",1e999])"), R"(["x\"1e999",null])");
  EXPECT_EQ(fw::neutraliseOverflowingNumbers(R"("open 1e999)"), R"("open 1e999)");
  EXPECT_EQ(fw::neutraliseOverflowingNumbers("[1e999e]"), "[1e999e]");
}

TEST(PresetReading, RefusesTextThatIsNotAJsonObject) {
  EXPECT_EQ(invalidArgumentOf([] { fw::readPreset("[1, 2]"); }), "preset is not a JSON object");
  EXPECT_EQ(invalidArgumentOf([] { fw::readPreset("\"text\""); }), "preset is not a JSON object");
  // Comments, empty text, truncated text, trailing text and a trailing comma are all invalid JSON
  // here.
  for (const char* text : {"{ // note\n}", "", "{\"a\":", "{} x", "[1e999, ]"}) {
    const std::string error = invalidArgumentOf([&] { fw::readPreset(text); });
    EXPECT_EQ(error.rfind("preset is not valid JSON: ", 0), 0u) << text << ": " << error;
    // The prefix "preset is not valid JSON: " is 26 characters, so a longer message proves the
    // parser's detail follows it.
    EXPECT_GT(error.size(), 26u);
  }
}

class PresetFiles : public fwtest::TempFolderTest {
 protected:
  // Binary mode writes the text byte for byte, with no newline translation.
  void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
};

// The saved file must equal presetToJson byte for byte, so saving adds no framing of its own.
TEST_F(PresetFiles, SaveThenLoad) {
  fw::Preset preset;
  preset.params.ao.range = 0.25;
  preset.useMaskAlpha = true;
  const fs::path path = folder_ / "look.json";
  fw::savePreset(path, preset);
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, fw::presetToJson(preset));
  const fw::Preset back = fw::loadPresetFile(path);
  EXPECT_TRUE(back.params == preset.params);
  EXPECT_TRUE(back.useMaskAlpha);
  EXPECT_TRUE(back.warnings.empty());
}

// Missing paths and folders report the system's errno text after the path.
TEST_F(PresetFiles, LoadErrorsNameThePath) {
  const std::string missing = (folder_ / "missing.json").string();
  EXPECT_EQ(runtimeErrorOf([&] { fw::loadPresetFile(missing); }),
            "cannot read preset " + missing + ": No such file or directory");
  EXPECT_EQ(runtimeErrorOf([&] { fw::loadPresetFile(folder_); }),
            "cannot read preset " + folder_.string() + ": Is a directory");

  // Sized before reading: a device or an oversized file is refused unread.
  EXPECT_EQ(runtimeErrorOf([&] { fw::loadPresetFile("/dev/zero"); }),
            "cannot read preset /dev/zero: not a regular file");
  // resize_file makes a file one byte over kMaxTextFileBytes without writing its contents. The
  // loader must refuse it by its size alone.
  write(folder_ / "huge.json", "{}");
  fs::resize_file(folder_ / "huge.json", fw::kMaxTextFileBytes + 1);
  EXPECT_EQ(runtimeErrorOf([&] { fw::loadPresetFile(folder_ / "huge.json"); }),
            "cannot read preset " + (folder_ / "huge.json").string() + ": file too large (" +
                std::to_string(fw::kMaxTextFileBytes + 1) + " bytes)");

  // Parse failures are wrapped as "bad preset <path>: " followed by readPreset's own message,
  // unlike the "cannot read preset" failures of reading the file.
  write(folder_ / "array.json", "[]");
  EXPECT_EQ(runtimeErrorOf([&] { fw::loadPresetFile(folder_ / "array.json"); }),
            "bad preset " + (folder_ / "array.json").string() + ": preset is not a JSON object");
  write(folder_ / "comment.json", "{ /* no */ }");
  EXPECT_EQ(runtimeErrorOf([&] { fw::loadPresetFile(folder_ / "comment.json"); })
                .rfind("bad preset " + (folder_ / "comment.json").string() +
                           ": preset is not valid JSON: ",
                       0),
            0u);

  // Expected warnings: ao.strength 2 clamped to 1.0 (one), the four other ao members missing
  // (four), and hexrallyStyle, useMaskAlpha and the normal, specular, displacement and gutter
  // sections missing (six). That makes 11; version is present, so it adds none.
  write(folder_ / "partial.json", R"({"version": 1, "ao": {"strength": 2}})");
  const fw::Preset partial = fw::loadPresetFile(folder_ / "partial.json");
  EXPECT_EQ(partial.params.ao.strength, 1.0);
  EXPECT_EQ(partial.warnings.size(), 11u);  // the repairs travel with the preset
}

// When the parent folder does not exist, the message is exactly "cannot write preset <path>", with
// no system reason after it.
TEST_F(PresetFiles, SaveErrorsKeepTheOldFile) {
  const fs::path target = folder_ / "nowhere" / "x.json";
  EXPECT_EQ(runtimeErrorOf([&] { fw::savePreset(target, fw::Preset{}); }),
            "cannot write preset " + target.string());
  // Saving onto a folder fails without harming it.
  fs::create_directories(folder_ / "folder.json" / "inner");
  // Only a failure is required when the target is a folder, not particular wording; the folder and
  // its contents must survive it.
  EXPECT_NE(runtimeErrorOf([&] { fw::savePreset(folder_ / "folder.json", fw::Preset{}); }),
            "(no error)");
  EXPECT_TRUE(fs::is_directory(folder_ / "folder.json" / "inner"));
}

// Extensions match regardless of case. ".json" alone, other suffixes and a folder named d.json are
// not listed. The order is a, B, b, with B.json ahead of b.JSON. A missing folder gives an empty
// list rather than an error.
TEST_F(PresetFiles, ListsJsonFilesSortedWithoutRegardToCase) {
  for (const char* name : {"b.JSON", "a.json", "c.txt", ".json", "B.json", "z.json.bak"})
    write(folder_ / name, "{}");
  fs::create_directories(folder_ / "d.json");
  const std::vector<fs::path> listed = fw::listPresetFiles(folder_);
  EXPECT_EQ(listed,
            (std::vector<fs::path>{folder_ / "a.json", folder_ / "B.json", folder_ / "b.JSON"}));
  EXPECT_TRUE(fw::listPresetFiles(folder_ / "missing").empty());
}

}  // namespace
