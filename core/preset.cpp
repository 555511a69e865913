/*
 * Turns generator presets to and from JSON text. readPreset parses the text, retrying once with
 * overflowing numbers replaced by null, then checks the version and reads the top-level flags and
 * each section through FieldReader. FieldReader takes a value only when it has the right JSON
 * type, clamps out-of-range numbers to the nearest bound, and appends one warning to
 * Preset::warnings for each repair. presetToJson writes every field back, with names in place of
 * indices. loadPresetFile and savePreset wrap the file reader and writer and reword their errors,
 * and listPresetFiles finds .json files in a stable order.
 */
#include "core/preset.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/image.h"
#include "core/image_files.h"

namespace fw {

namespace {

using nlohmann::json;

// Written by presetToJson; readVersion only warns when a file states a larger version, and reading
// goes on the same way.
constexpr int64_t kPresetVersion = 1;

// Reads the fields of one JSON object, repairing what it must and noting
// each repair.
class FieldReader {
 public:
  // Keeps references to the object and the warnings, so it must not outlive either; a non-empty
  // section prefixes each warning, as in "normal.strength is missing; default used".
  FieldReader(const json& object, std::string section, std::vector<std::string>& warnings)
      : object_(object), section_(std::move(section)), warnings_(warnings) {}

  // Only a JSON true or false is taken; any other type, null included, leaves the default in the
  // field.
  void flag(const char* key, bool& field) {
    const json* value = member(key);
    if (!value) return;
    if (value->is_boolean())
      field = value->get<bool>();
    else
      warn(key, " is not true or false; default used");
  }

  // JSON integers pass is_number and are read as doubles. Null, which neutraliseOverflowingNumbers
  // puts in place of an infinite number, fails it. Example: strength 7.5 with bounds 0.01..5.0
  // stores 5.0 and warns with the bound and the range.
  void number(const char* key, double& field, double min, double max) {
    const json* value = member(key);
    if (!value) return;
    if (!value->is_number()) return warn(key, " is not a finite number; default used");
    const double v = value->get<double>();
    if (v >= min && v <= max) {
      field = v;
      return;
    }
    field = v < min ? min : max;
    warn(key, " clamped to " + json(field).dump() + " (allowed " + json(min).dump() + ".." +
                  json(max).dump() + ")");
  }

  // 3.0 is not a JSON integer and keeps the default. The value saturates before the range check,
  // so 5000000000 becomes INT32_MAX and is then clamped to the field's maximum, for example 32.
  void whole(const char* key, int32_t& field, int32_t min, int32_t max) {
    const json* value = member(key);
    if (!value) return;
    if (!value->is_number_integer()) return warn(key, " is not a whole number; default used");
    const int32_t v = saturatedInt32(*value);
    if (v >= min && v <= max) {
      field = v;
      return;
    }
    field = v < min ? min : max;
    warn(key, " clamped to " + std::to_string(field) + " (allowed " + std::to_string(min) + ".." +
                  std::to_string(max) + ")");
  }

  // Matching is exact and case-sensitive, and the position of the matched name is stored. A
  // non-string or an unknown name gives the same warning.
  void name(const char* key, int32_t& field, const std::vector<const char*>& names) {
    const json* value = member(key);
    if (!value) return;
    if (value->is_string()) {
      const std::string& text = value->get_ref<const std::string&>();
      for (size_t i = 0; i < names.size(); ++i)
        if (text == names[i]) {
          field = static_cast<int32_t>(i);
          return;
        }
    }
    warn(key, " is not one of the known values; default used");
  }

  // A JSON integer as a 32-bit one: values beyond the range saturate.
  static int32_t saturatedInt32(const json& value) {
    if (value.is_number_unsigned()) {
      const uint64_t u = value.get<uint64_t>();
      return u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                 ? std::numeric_limits<int32_t>::max()
                 : static_cast<int32_t>(u);
    }
    const int64_t v = value.get<int64_t>();
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  }

 private:
  // A missing key is reported here; a present value is returned for the caller to check its type.
  const json* member(const char* key) {
    const auto it = object_.find(key);
    if (it == object_.end()) {
      warn(key, " is missing; default used");
      return nullptr;
    }
    return &*it;
  }

  // The top-level reader has an empty section, so its warnings start with the bare key and no dot.
  void warn(const char* key, const std::string& what) {
    warnings_.push_back(section_.empty() ? key + what : section_ + "." + key + what);
  }

  const json& object_;
  std::string section_;
  std::vector<std::string>& warnings_;
};

// A name's position in its list is the integer FieldReader::name stores and presetToJson maps
// back, so reordering a list changes what every stored index means.
const std::vector<const char*> kFilterNames = {"sobel", "scharr"};
const std::vector<const char*> kHeightSourceNames = {"red", "luminance"};
const std::vector<const char*> kFalloffNames = {"none", "linear", "square"};

// Fields are read in this order, and their warnings appear in the same order; these bounds are the
// only range checks made on loading.
void readNormal(FieldReader& r, NormalUiParams& p) {
  r.number("strength", p.strength, 0.01, 5.0);
  r.number("level", p.level, 4.0, 10.0);
  r.whole("blurSharp", p.blurSharp, -32, 32);
  r.name("filter", p.filter, kFilterNames);
  r.flag("invertR", p.invertR);
  r.flag("invertG", p.invertG);
  r.flag("invertHeight", p.invertHeight);
  r.flag("remapZ", p.remapZ);
  r.name("heightSource", p.heightSource, kHeightSourceNames);
}

void readAo(FieldReader& r, AoUiParams& p) {
  r.number("strength", p.strength, 0.0, 1.0);
  r.number("mean", p.mean, 0.0, 1.0);
  r.number("range", p.range, 0.01, 1.0);
  r.whole("blurSharp", p.blurSharp, -32, 32);
  r.flag("invert", p.invert);
}

void readSpecular(FieldReader& r, SpecularUiParams& p) {
  r.number("strength", p.strength, 0.0, 1.0);
  r.number("mean", p.mean, 0.0, 1.0);
  r.number("range", p.range, 0.01, 1.0);
  r.name("falloff", p.falloff, kFalloffNames);
  r.flag("invert", p.invert);
}

void readDisplacement(FieldReader& r, DisplacementUiParams& p) {
  r.number("contrast", p.contrast, -1.0, 0.99);
  r.whole("blurSharp", p.blurSharp, -32, 32);
  r.flag("invert", p.invert);
}

void readGutter(FieldReader& r, GutterParams& p) {
  r.flag("enabled", p.enabled);
  r.whole("threshold", p.options.threshold, 0, 255);
  r.number("minEnclosedFraction", p.options.minEnclosedFraction, 0.001, 1.0);
  r.whole("edgeBand", p.edgeBand, 0, 8);
}

// A missing or non-object section keeps all of its parameters at their defaults with a single
// warning, not one for each field.
template <typename Params, typename Read>
void readSection(const json& root, const char* name, Params& params, Read read,
                 std::vector<std::string>& warnings) {
  const auto it = root.find(name);
  if (it == root.end()) {
    warnings.push_back(std::string(name) + " is missing; defaults used");
    return;
  }
  if (!it->is_object()) {
    warnings.push_back(std::string(name) + " is not an object; defaults used");
    return;
  }
  FieldReader reader(*it, name, warnings);
  read(reader, params);
}

// Unsigned versions are compared as uint64_t, so a huge version cannot wrap to a small one. Zero
// and negative versions pass without a warning.
void readVersion(const json& root, std::vector<std::string>& warnings) {
  const std::string assumed = std::to_string(kPresetVersion);
  const auto it = root.find("version");
  if (it == root.end()) {
    warnings.push_back("version is missing; assumed " + assumed);
  } else if (!it->is_number_integer()) {
    warnings.push_back("version is not a whole number; assumed " + assumed);
  } else if (it->is_number_unsigned() ? it->get<uint64_t>() > uint64_t{kPresetVersion}
                                      : it->get<int64_t>() > kPresetVersion) {
    warnings.push_back("made by a newer Brindlemoor (preset version " + it->dump() +
                       ", this one reads " + assumed + "); loading what it can");
  }
}

// The arguments mean no parser callback, parse errors thrown as exceptions, and comments rejected
// as invalid JSON.
json parseStrict(std::string_view text) {
  return json::parse(text.begin(), text.end(), nullptr, true, /*ignore_comments=*/false);
}

// Overflowing numbers are the one parse failure that gets a second try.
constexpr int kNumberOverflow = 406;

// Only an out_of_range error with the overflow id is retried. Any other json error, including one
// from the retry, becomes std::invalid_argument, the only exception readPreset documents.
json parsePresetText(std::string_view text) {
  try {
    try {
      return parseStrict(text);
    } catch (const json::out_of_range& e) {
      if (e.id != kNumberOverflow) throw;
    }
    return parseStrict(neutraliseOverflowingNumbers(text));
  } catch (const json::exception& e) {
    throw std::invalid_argument(std::string("preset is not valid JSON: ") + e.what());
  }
}

// The name of an index as the generators read it: unknown indices behave
// like the named fallback (`otherwise`).
const char* nameOf(const std::vector<const char*>& names, int32_t index, size_t otherwise) {
  // Precondition: otherwise is a valid index into names.
  if (index >= 0 && static_cast<size_t>(index) < names.size())
    return names[static_cast<size_t>(index)];
  return names[otherwise];
}

// Only ASCII A to Z change; other bytes, such as those of multi-byte UTF-8 characters, are kept,
// so non-ASCII names still compare case-sensitively.
std::string asciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

// Strings are copied unchanged. A backslash skips the byte after it, so an escaped quote does not
// end the string, and an unterminated string runs to the end of the text. Outside strings, a
// number is the longest run of digits, signs, dots and e or E. It becomes null only when strtod
// consumes all of it and the result is infinite: "1e999" and "-1e999" become null, while "1e9" and
// a malformed run such as "1-2" are kept for the parser to judge.
std::string neutraliseOverflowingNumbers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      size_t end = i + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, text.size());
      out.append(text.substr(i, end - i));
      i = end;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t end = i;
      while (end < text.size() &&
             ((text[end] >= '0' && text[end] <= '9') || text[end] == '+' || text[end] == '-' ||
              text[end] == '.' || text[end] == 'e' || text[end] == 'E'))
        ++end;
      const std::string token(text.substr(i, end - i));
      char* parsedEnd = nullptr;
      const double value = std::strtod(token.c_str(), &parsedEnd);
      const bool whole = parsedEnd == token.c_str() + token.size();
      out += whole && std::isinf(value) ? std::string("null") : token;
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// A root that is an array or a scalar throws; the version is checked first, so its warning leads
// the list.
Preset readPreset(std::string_view text) {
  const json root = parsePresetText(text);
  if (!root.is_object()) throw std::invalid_argument("preset is not a JSON object");

  Preset preset;
  std::vector<std::string>& warnings = preset.warnings;
  readVersion(root, warnings);
  FieldReader top(root, "", warnings);
  // Top-level flags come before the sections; they are read from the root itself, whose reader has
  // no section prefix.
  top.flag("hexrallyStyle", preset.params.hexrallyStyle);
  top.flag("useMaskAlpha", preset.useMaskAlpha);
  PipelineParams& p = preset.params;
  readSection(root, "normal", p.normal, readNormal, warnings);
  readSection(root, "ao", p.ao, readAo, warnings);
  readSection(root, "specular", p.specular, readSpecular, warnings);
  readSection(root, "displacement", p.displacement, readDisplacement, warnings);
  readSection(root, "gutter", p.gutter, readGutter, warnings);
  return preset;
}

// Enumerated indices are written as names. A filter other than 0 is written as "scharr", a
// heightSource other than 1 as "red", and an out-of-range falloff as "linear" (index 1). Warnings
// are never written.
std::string presetToJson(const Preset& preset) {
  const PipelineParams& p = preset.params;
  json root = json::object();
  root["version"] = kPresetVersion;
  root["hexrallyStyle"] = p.hexrallyStyle;
  root["useMaskAlpha"] = preset.useMaskAlpha;
  root["normal"] = {
      {"strength", p.normal.strength},
      {"level", p.normal.level},
      {"blurSharp", p.normal.blurSharp},
      {"filter", p.normal.filter == 0 ? kFilterNames[0] : kFilterNames[1]},
      {"invertR", p.normal.invertR},
      {"invertG", p.normal.invertG},
      {"invertHeight", p.normal.invertHeight},
      {"remapZ", p.normal.remapZ},
      {"heightSource", p.normal.heightSource == 1 ? kHeightSourceNames[1] : kHeightSourceNames[0]},
  };
  root["ao"] = {
      {"strength", p.ao.strength},   {"mean", p.ao.mean},     {"range", p.ao.range},
      {"blurSharp", p.ao.blurSharp}, {"invert", p.ao.invert},
  };
  root["specular"] = {
      {"strength", p.specular.strength}, {"mean", p.specular.mean},
      {"range", p.specular.range},       {"falloff", nameOf(kFalloffNames, p.specular.falloff, 1)},
      {"invert", p.specular.invert},
  };
  root["displacement"] = {
      {"contrast", p.displacement.contrast},
      {"blurSharp", p.displacement.blurSharp},
      {"invert", p.displacement.invert},
  };
  root["gutter"] = {
      {"enabled", p.gutter.enabled},
      {"threshold", p.gutter.options.threshold},
      {"minEnclosedFraction", p.gutter.options.minEnclosedFraction},
      {"edgeBand", p.gutter.edgeBand},
  };
  // Two-space indent, non-ASCII text kept as UTF-8 rather than escaped, and a final newline.
  return root.dump(2, ' ', /*ensure_ascii=*/false) + "\n";
}

Preset loadPresetFile(const std::filesystem::path& path) {
  const std::string label = toUtf8(path);
  std::vector<uint8_t> bytes;
  try {
    bytes = readFileBytes(path, kMaxTextFileBytes);
  } catch (const std::runtime_error& e) {
    // The reader says "cannot open 'P'", then any reason (a device, too large).
    const std::string reason =
        std::string(e.what()).substr(("cannot open " + quotedPath(path)).size());
    throw std::runtime_error("cannot read preset " + label + reason);
  }
  // Only readPreset's invalid_argument is reworded, with the path added; warnings do not throw and
  // stay in the returned preset.
  try {
    return readPreset(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error("bad preset " + label + ": " + e.what());
  }
}

// Text from presetToJson; the writer's own reason is dropped from the message.
void savePreset(const std::filesystem::path& path, const Preset& preset) {
  const std::string text = presetToJson(preset);
  try {
    writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
  } catch (const std::runtime_error& e) {
    // The writer says "cannot open ..." when the file could not be created.
    const bool notOpened = std::string_view(e.what()).substr(0, 12) == "cannot open ";
    throw std::runtime_error((notOpened ? "cannot write preset " : "failed writing preset ") +
                             toUtf8(path));
  }
}

// An error from the folder iterator ends the loop and keeps the entries gathered so far, and an
// entry whose type cannot be read is skipped. Names are sorted lower-cased: "B.json" and "a.JSON"
// give keys "b.json" and "a.json", so a.JSON comes first. Equal keys fall back to the full path's
// UTF-8 text, which keeps the order stable.
std::vector<std::filesystem::path> listPresetFiles(const std::filesystem::path& folder) {
  struct Entry {
    std::string key;
    std::filesystem::path path;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    const std::filesystem::path& path = it->path();
    if (asciiLower(toUtf8(path.extension())) != ".json") continue;
    entries.push_back({asciiLower(toUtf8(path.filename())), path});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    return toUtf8(a.path) < toUtf8(b.path);
  });
  std::vector<std::filesystem::path> paths;
  for (Entry& e : entries) paths.push_back(std::move(e.path));
  return paths;
}

}  // namespace fw
