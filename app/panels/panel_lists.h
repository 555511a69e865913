#pragma once

// The lists of the "Game folder and models" section: which rows the model,
// truck and texture lists show after their search texts and filters, the text
// of each row, and the list box that draws them. Row texts are user data
// (file names, model names, truck titles): they are drawn as they are and
// never take part in a widget id, so "##", "###" or '%' in a name change
// nothing but what is shown.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "game/texture_list_text.h"
#include "game/truck_list.h"

class App;
struct TextureSlot;

namespace fyapp {

// One row of a list box: the position in the list it stands for (-1 = a row
// that cannot be picked, such as a missing texture) and the text shown.
struct ListRow {
  int index = -1;
  std::string label;
};

// What the user did in a list box this frame: the row clicked (-1 = none)
// and whether it was a double click.
struct ListClick {
  int row = -1;
  bool doubleClicked = false;
};

// A full-width list box of rows, 8 text lines tall, that submits only its
// visible rows. A row is drawn selected when its index is `selectedIndex`
// (never for index -1); rows with index -1 are disabled.
ListClick drawListBox(const char* id, const std::vector<ListRow>& rows, int selectedIndex,
                      bool allowDoubleClick);

// A checkbox with its text beside it rather than in its label; clicking the
// text toggles it too. Returns true when the value changed.
bool checkboxWithText(const char* id, const std::string& text, bool* value);

// --- game panel ---

// The rows of the models list: `names` (the models of the game, or those that
// use the texture) whose name contains the search text, in order; each label
// is the name, marked "  [work]" when the Work folder has the file.
std::vector<ListRow> modelRows(const std::vector<std::string>& names, std::string_view filter,
                               const std::set<std::string>& workModels);

// The rows of the trucks list: every truck whose label contains the search
// text and, when `usingTexture` is given, whose file is among those names.
std::vector<ListRow> truckRows(const std::vector<fy::TruckListEntry>& trucks,
                               const std::vector<std::string>* usingTexture,
                               std::string_view filter, const std::set<std::string>& workTrucks);

// "Loading NAME..." : the busy message of a deferred open.
std::string loadingMessage(const std::string& name);

// --- textures panel ---

// The rows of a plain texture list: every name containing the search text,
// with its position.
std::vector<ListRow> textureRows(const std::vector<std::string>& names, std::string_view filter);

// The rows of the open model's texture lines that contain the search text,
// each with its list position (-1 for a missing texture).
std::vector<ListRow> textureEntryRows(const std::vector<fy::TextureListEntry>& entries,
                                      std::string_view filter);

// Texture stem -> the display name of the copy the preview loaded, for the
// open model (its slots, then its cycle frames) ...
std::map<std::string, std::string> modelGameFiles(
    const std::vector<TextureSlot>& slots, const std::map<std::string, std::string>& cycleFrames);
// ... and for the open truck (its slots, the shock and axle-bar slots when
// named, then its cycle frames).
std::map<std::string, std::string> truckGameFiles(
    const std::map<std::string, TextureSlot>& slots, const TextureSlot& shock,
    const TextureSlot& axleBar, const std::map<std::string, std::string>& cycleFrames);

// The folder a texture list source shows: the Work folder's Art folder for
// source 1, else the folder of that source (empty for the game's list).
std::filesystem::path shownTextureFolder(const App& app, int source);

// Opens the name picked from the list of a source as the texture to edit: a
// file of the shown folder (its name taken as the bytes it is), or for the
// game's list the game texture of that name.
void openListedTexture(App& app, int source, const std::string& name);

}  // namespace fyapp
