/*
 * Builds the help text from the version text, a fixed head, one generated line per row of the
 * override table and a fixed tail. The override lines are padded so that their descriptions line
 * up in one column.
 */
#include "cli/help_text.h"

#include "cli/overrides.h"

namespace fwrun {

namespace {

const char* const kVersion = BRINDLEMOOR_VERSION;

// Descriptions of the override lines start in this column.
constexpr size_t kDescriptionColumn = 34;

// Follows the version text directly, which is why it starts with the separator after the program
// name and version.
const char* const kHead =
    " - batch normal-map export for Hexrally Brindlemoor\n"
    "\n"
    "Usage: BrindlemoorCLI --in <file|folder> [--in ...] [options]\n"
    "\n"
    "Inputs and output:\n"
    "  --in <path>            a PNG/TGA/JPG/.RAW file, or a folder of them (repeatable; a bare "
    "path also works)\n"
    "  --recursive            also read the subfolders of an input folder\n"
    "  --out <dir>            output folder (required without a game folder, or with "
    "--no-hexrally)\n"
    "  --extras <dir>         folder for _S/_D under Hexrally style (required with --maps "
    "spec/disp)\n"
    "  --game <dir>           the Hexrally folder (default: gameDir in Brindlemoor_settings.json "
    "beside the exe);\n"
    "                         under Hexrally style the default output is its Art folder\n"
    "  --preset <file.json>   generation settings saved from the window\n"
    "  --maps <list>          normal,ao,spec,disp (default: normal; --ao/--ao-dir add ao)\n"
    "  --format png|tga       output format (default png)\n"
    "  --hexrally / --no-hexrally     Hexrally style on or off (default: the preset's, else on)\n"
    "  --name <map>=<pat>     file name pattern with {stem}, Hexrally style off only "
    "(repeatable);\n"
    "                         maps: normal, ao, spec, disp; default {stem}_normal, {stem}_ao, "
    "...\n"
    "  --ao <file>            a baked AO image used as _AO (one input file only)\n"
    "  --ao-dir <dir>         a folder of baked AO images matched by stem (<stem>_ao.* or "
    "<stem>.*)\n"
    "\n"
    "Safety:\n"
    "  --dry-run              list the files and warnings; write nothing\n"
    "  --yes                  confirm writing into the game's Art folder (otherwise y/N is "
    "asked)\n"
    "  --overwrite            replace existing files (otherwise they are skipped)\n"
    "  --version              print the version and exit\n"
    "  --help, -h             this text\n"
    "\n"
    "Preset overrides (ranges as in the window; out-of-range values clamp with a note):\n";

// Appended after the last override line, so it begins with a blank line.
const char* const kTail =
    "\n"
    "Exit code: the number of failed files (at most 63); 64 for a usage error (including a "
    "refused\n"
    "confirmation), 70 when the OpenGL context cannot be created. A skipped file is not a "
    "failure.\n"
    "Writing into the game's Art folder asks y/N on a terminal; piped input never confirms, only "
    "--yes does.\n"
    "Files sharing a stem in one folder: only the one the game loads is exported (PNG, then TGA, "
    "RAW, JPG).\n";

// "  --name <range>|choices|/ --no-name", padded to the description column
// (at least two spaces when it reaches it), the description and a line feed.
std::string overrideLine(const OverrideSpec& row) {
  std::string line = "  --" + std::string(row.name);
  switch (row.kind) {
    case OverrideKind::Number:
    case OverrideKind::WholeNumber:
      // Number and whole-number rows show their range as <min..max>, each bound written by
      // formatShortest.
      line += " <" + formatShortest(row.min) + ".." + formatShortest(row.max) + ">";
      break;
    case OverrideKind::Choice:
      // Choice rows list their choices joined by "|".
      line += " " + joinChoices(row, "|");
      break;
    case OverrideKind::Flag:
      // A flag shows both its on and its --no- spelling.
      line += " / --no-" + std::string(row.name);
      break;
  }
  // Example: a 20-character head is padded with 14 spaces to column 34, while a head of 34 or more
  // characters gets exactly two spaces, so the description never touches it.
  if (line.size() >= kDescriptionColumn)
    line += "  ";
  else
    line.resize(kDescriptionColumn, ' ');
  return line + row.description + "\n";
}

}  // namespace

// The version is the compile-time BRINDLEMOOR_VERSION, after the program name.
std::string versionText() {
  return std::string("BrindlemoorCLI ") + kVersion;
}

std::string helpText() {
  std::string text = versionText() + kHead;
  // One line per row, in table order, so the overrides listed always follow overrideTable.
  for (const OverrideSpec& row : overrideTable()) text += overrideLine(row);
  return text + kTail;
}

}  // namespace fwrun
