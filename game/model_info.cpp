/*
 * Builds the GUI's text about a parsed BinModel from the model alone. describeModel turns per-face
 * flag counts into one summary line. modelNotes collects warnings about how the game will treat
 * the model, using the view settings passed in ModelNoteContext. Neither function changes the
 * model or keeps state between calls.
 */
#include "game/model_info.h"

#include <algorithm>
#include <sstream>

namespace fy {

std::string describeModel(const BinModel& model) {
  const auto n = static_cast<long long>(model.faces.size());
  std::ostringstream out;
  out << n << " faces";
  // An empty model stops at "0 faces", with no colon and no breakdown.
  if (n == 0) return out.str();
  long long textured = 0, lit = 0, shiny = 0, cutout = 0, transparent = 0, twoSided = 0;
  for (const BinFace& f : model.faces) {
    // Each flag adds 0 or 1, so every counter is the number of faces with that property; a
    // negative texture index counts as untextured.
    textured += f.texture >= 0;
    lit += f.lit;
    shiny += f.shiny;
    cutout += f.cutout;
    transparent += f.transparent;
    twoSided += f.twoSided;
  }
  // Untextured and unlit are n minus the positive counts; for 12 faces with 10 textured and all
  // lit, the line reads "12 faces: 10 textured, 2 untextured, 12 lit".
  const std::pair<long long, const char*> items[] = {{textured, "textured"},
                                                     {n - textured, "untextured"},
                                                     {lit, "lit"},
                                                     {n - lit, "unlit"},
                                                     {shiny, "shiny"},
                                                     {cutout, "cutout"},
                                                     {transparent, "transparent"},
                                                     {twoSided, "two-sided"}};
  out << ":";
  // The first printed item follows the colon with a space and later ones follow a comma; kinds
  // with a zero count are skipped entirely.
  const char* separator = " ";
  for (const auto& [count, label] : items) {
    if (count == 0) continue;
    out << separator << count << " " << label;
    separator = ", ";
  }
  // The comparison with 1.0 is exact, so any other stored value, even one very close to 1, is
  // printed.
  if (model.magnify != 1.0f) out << "; magnify " << static_cast<double>(model.magnify);
  if (!model.cycleFrames.empty())
    out << "; " << model.cycleFrames.size() << " texture-cycle frames";
  return out.str();
}

std::vector<std::string> modelNotes(const BinModel& model, const ModelNoteContext& context) {
  std::vector<std::string> notes;
  // A single face with opcode 56 is enough to add the billboard note.
  if (std::any_of(model.faces.begin(), model.faces.end(),
                  [](const BinFace& f) { return f.opcode == 56; }))
    notes.push_back(
        "if placed as a facing tree in game, this model is a camera-facing billboard "
        "with no _N");
  if (context.singleModel && context.maskAlpha)
    notes.push_back(
        "static props ignore _N alpha in game (instanced path); the mask only affects "
        "trucks and other non-instanced objects");
  if (!model.opcodeCounts.empty()) {
    std::string text = "skipped opcodes: ";
    const char* separator = "";
    // The counts are listed in the container's own iteration order, giving text such as "skipped
    // opcodes: 12 x3, 40 x1".
    for (const auto& [opcode, count] : model.opcodeCounts) {
      text += separator + std::to_string(opcode) + " x" + std::to_string(count);
      separator = ", ";
    }
    notes.push_back(text);
  }
  if (model.endedWithoutEol)
    notes.push_back("the stream ends without an EOL record (accepted, as the engine does)");
  // This note depends only on the view setting, not on the model, so it appears for every model
  // whenever Hexrally style is off.
  if (!context.hexrallyStyle)
    notes.push_back("Normals are green-up; Hexrally will render this relief inverted.");
  return notes;
}

}  // namespace fy
