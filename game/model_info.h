#pragma once

#include <string>
#include <vector>

#include "game/bin_model.h"

namespace fy {

// What the GUI tells the model notes about the view.
struct ModelNoteContext {
  bool singleModel = false;    // one model, not a truck or the terrain
  bool maskAlpha = false;      // "Use specular mask as _N alpha" is on
  bool hexrallyStyle = false;  // the pipeline's Hexrally style is on
};

// One line: face count, the counts of each kind of face, magnify and
// texture-cycle frames ("12 faces: 10 textured, 2 untextured, 12 lit; magnify 2").
std::string describeModel(const BinModel& model);

// Notes on how the game will treat the model, in a fixed order.
std::vector<std::string> modelNotes(const BinModel& model, const ModelNoteContext& context);

}  // namespace fy
