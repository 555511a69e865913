/*
 * Builds the file names an export writes, and classifies why a name cannot be one plain file in
 * its folder. Under the game's style a name is the lower-cased stem, the kind's fixed suffix and
 * the extension. In free style it is the kind's pattern with the stem substituted. fileNameFault
 * expands the pattern again with a plain stem to tell a bad pattern from a bad source name.
 */
#include "game/export_naming.h"

namespace {

const std::string kStemField = "{stem}";

// Every occurrence of "{stem}", left to right; an inserted stem is never
// scanned again.
std::string expandPattern(const std::string& pattern, const std::string& stem) {
  std::string out;
  size_t from = 0;
  // Each search resumes in the pattern after the last field, and output is built separately, so a
  // stem that itself contains "{stem}" is not expanded again. For example, "{stem}_n{stem}" with
  // "rock" gives "rock_nrock".
  for (size_t at = pattern.find(kStemField); at != std::string::npos;
       at = pattern.find(kStemField, from)) {
    out.append(pattern, from, at - from);
    out += stem;
    from = at + kStemField.size();
  }
  out.append(pattern, from, std::string::npos);
  return out;
}

}  // namespace

std::string_view lastComponent(std::string_view name) {
  // Both separators are honoured, so Windows-style and POSIX-style paths give the same component.
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string fileStem(std::string_view name) {
  const std::string_view rest = lastComponent(name);
  // The dot is searched only in the last component. "a.b/c" gives "c", "x.tar.gz" gives "x.tar",
  // and ".hidden" gives an empty stem.
  const size_t dot = rest.rfind('.');
  return std::string(dot == std::string_view::npos ? rest : rest.substr(0, dot));
}

bool isPowerOfTwo(int n) {
  // n & (n - 1) clears the lowest set bit, which leaves zero only when a single bit is set. n >= 1
  // rules out zero and negatives.
  return n >= 1 && (n & (n - 1)) == 0;
}

std::string mapKindName(ExportMapKind kind) {
  switch (kind) {
    case kExportNormal:
      return "normal map";
    case kExportAo:
      return "AO map";
    case kExportSpecular:
      return "specular map";
    case kExportDisplacement:
      return "displacement map";
    default:
      return {};
  }
}

std::string mapKindSuffix(ExportMapKind kind) {
  switch (kind) {
    case kExportNormal:
      return "_N";
    case kExportAo:
      return "_AO";
    case kExportSpecular:
      return "_S";
    case kExportDisplacement:
      return "_D";
    default:
      return {};
  }
}

const std::string& namePattern(const NamePatterns& patterns, ExportMapKind kind) {
  // Static, so that the returned reference stays valid after the call.
  static const std::string none;
  switch (kind) {
    case kExportNormal:
      return patterns.normal;
    case kExportAo:
      return patterns.ao;
    case kExportSpecular:
      return patterns.specular;
    case kExportDisplacement:
      return patterns.displacement;
    default:
      return none;
  }
}

bool mapRequested(const ExportRequest& request, ExportMapKind kind) {
  switch (kind) {
    case kExportNormal:
      return request.normal;
    case kExportAo:
      return request.ao;
    case kExportSpecular:
      return request.specular;
    case kExportDisplacement:
      return request.displacement;
    default:
      return false;
  }
}

std::string exportExtension(ExportFormat format) {
  return format == kExportTga ? ".tga" : ".png";
}

std::string exportFileName(const ExportRequest& request, ExportMapKind kind) {
  const std::string stem = fileStem(request.stem);
  const std::string extension = exportExtension(request.format);
  if (request.hexrallyStyle) return toLowerAscii(stem) + mapKindSuffix(kind) + extension;
  return expandPattern(namePattern(request.patterns, kind), stem) + extension;
}

size_t findNotPlain(std::string_view text) {
  // The explicit length of 4 keeps the NUL in the set; a view built from the literal alone would
  // stop before it.
  return text.find_first_of(std::string_view("/\\:\0", 4));
}

// A name that is not plain is the pattern's fault when the pattern with a
// plain stem is not plain either; the game's style has no pattern.
FileNameFault fileNameFault(const ExportRequest& request, ExportMapKind kind) {
  const std::string name = exportFileName(request, kind);
  // A name no longer than its extension has nothing before it. For the four kinds this can only
  // arise in free style, since the game's style always adds a suffix.
  if (name.size() == exportExtension(request.format).size()) return FileNameFault::Empty;
  if (findNotPlain(name) == std::string::npos) return FileNameFault::None;
  // "stem" is plain, so a non-plain result here is the pattern's own. The game's style has no
  // pattern, so any fault there falls to the source.
  if (!request.hexrallyStyle &&
      findNotPlain(expandPattern(namePattern(request.patterns, kind), "stem")) != std::string::npos)
    return FileNameFault::NotPlain;
  return FileNameFault::SourceNotPlain;
}
