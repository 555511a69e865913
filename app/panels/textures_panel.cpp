// The textures panel: the list of textures from the game's Art, the Work
// folder's Art folder or a folder of the user's, from which the texture to
// edit is picked. For the game's list a filter keeps only the textures of
// the open model or truck, each marked missing, in game or cycle frame.

#include <imgui.h>

#include <system_error>

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/panels/panel_lists.h"
#include "game/game_texture.h"
#include "game/texture_list.h"

namespace {

// The tooltip of the "Folder..." source button, which stays enabled without a game folder.
constexpr const char* kFolderTooltip =
    "Browse any folder of your own: its PNG, TGA, JPG and RAW files are listed.\n"
    "This works without a game folder.";

bool isDirectory(const std::filesystem::path& folder) {
  // The error_code overload reports a missing or unreadable path as false instead of throwing, so
  // the Refresh button can turn it into a notice.
  std::error_code error;
  return std::filesystem::is_directory(folder, error);
}

// The model the "Only textures on" filter lists: the open truck's in truck
// mode, else the open model; none without a game folder.
const fy::BinModel* filterModel(const App& app) {
  // With no game folder there is no model to filter by, and drawModelFilter then clears and
  // disables the checkbox.
  if (!app.gameData) return nullptr;
  // In truck mode only the open truck counts; the open model is not used as a fallback.
  if (app.truckMode) return app.truckOpen ? &app.truckModel : nullptr;
  return app.model ? &*app.model : nullptr;
}

// N of "Only textures on N".
std::string filterModelName(const App& app, bool hasModel) {
  std::string name;
  // The truck's title is preferred to its file name; e.g. title "" and name "t1" give "Only
  // textures on t1".
  if (hasModel)
    name =
        app.truckMode ? (app.truckTitle.empty() ? app.truckName : app.truckTitle) : app.modelName;
  // Also reached with a model whose name is empty, so the checkbox never reads "Only textures on
  // ".
  if (name.empty()) name = app.truckMode ? "the open truck" : "the open model";
  return name;
}

void drawSourceButton(App& app, const char* label, int source, int shown, bool enabled,
                      const char* tooltip) {
  ImGui::BeginDisabled(!enabled);
  // The source is set only when a different button is clicked, so clicking the shown source does
  // not rebuild its list.
  if (ImGui::RadioButton(label, shown == source) && shown != source) {
    app.setTextureSource(source);
  }
  ImGui::EndDisabled();
  ImGui::SetItemTooltip("%s", tooltip);
}

void drawSourceButtons(App& app, int shown) {
  const bool game = app.gameData.has_value();
  drawSourceButton(app, "Game Art", fy::kGameArtSource, shown, game,
                   game ? "The game's own textures: the PODs and the loose Art folder."
                        : "Choose a game folder first.");
  ImGui::SameLine();
  const bool work = !app.workArtPath.empty();
  drawSourceButton(app, "Work Art", fy::kWorkArtSource, shown, work,
                   work ? "The Art folder of your Work folder, as a plain folder."
                        : "Choose a Work folder with an Art folder first.");
  ImGui::SameLine();
  if (ImGui::RadioButton("Folder...", shown == fy::kTextureFolderSource) &&
      shown != fy::kTextureFolderSource) {
    // With no folder remembered yet, the chooser opens rather than switching to a source with
    // nothing to list.
    if (app.settings.textureFolder.empty()) {
      app.chooseTextureFolder();
    } else {
      app.setTextureSource(fy::kTextureFolderSource);
    }
  }
  ImGui::SetItemTooltip("%s", kFolderTooltip);
}

void drawFolderLine(const App& app, int shown) {
  const std::filesystem::path folder = fyapp::shownTextureFolder(app, shown);
  std::string text = "Game Art";
  // The game's source shows a fixed text, since its folder path is empty.
  if (shown != fy::kGameArtSource) text = folder.empty() ? "(none chosen)" : fw::toUtf8(folder);
  ImGui::TextWrapped("Folder: %s", text.c_str());
  ImGui::SetItemTooltip("%s", shown != fy::kGameArtSource
                                  ? "The folder the texture list shows (this folder only, not "
                                    "its subfolders)."
                                  : "The textures of the game folder: the PODs and the loose Art "
                                    "folder.");
}

void drawFolderButtons(App& app, int shown) {
  if (shown == fy::kTextureFolderSource) {
    if (ImGui::Button("Change...##texfolder")) app.chooseTextureFolder();
    ImGui::SameLine();
  }
  if (ImGui::Button("Refresh##texfolder")) {
    const std::filesystem::path folder = fyapp::shownTextureFolder(app, shown);
    // The Game Art source is not checked because its folder is empty. An unreadable folder gets a
    // notice, but the list is still rebuilt.
    if (shown != fy::kGameArtSource && !isDirectory(folder)) {
      app.pushNotice("The texture folder " + fw::toUtf8(folder) +
                     " cannot be read (moved or deleted?).");
    }
    app.rebuildTextureList();
    // Selections are positions in the list, and after a rebuild the same position may name another
    // file, so the selection is dropped.
    app.textureSelection = -1;
  }
  ImGui::SetItemTooltip("%s", "Read the list again (after files changed on disk).");
}

void drawModelFilter(App& app, int shown, const fy::BinModel* model) {
  // Clearing the flag while no model is open means the next model starts with the full list, not a
  // filter left on for an earlier one.
  if (!model) app.onlyModelTextures = false;
  // For Work Art and custom folders the checkbox is only disabled; the flag is kept, and shownRows
  // ignores it for those sources.
  ImGui::BeginDisabled(!model || shown != fy::kGameArtSource);
  // The "###" id keeps the model name, which is user data, out of the widget id.
  fyapp::checkboxWithText("###onlyModelTextures",
                          "Only textures on " + filterModelName(app, model != nullptr),
                          &app.onlyModelTextures);
  ImGui::EndDisabled();
  ImGui::SetItemTooltip(
      "%s", app.truckMode
                ? "Lists only the textures the open truck uses (every part, shocks and axle bars)."
                : "Lists only the textures the open model uses.");
}

std::map<std::string, std::string> openGameFiles(const App& app) {
  // The display names of the copies the preview loaded, by texture stem, gathered from the truck's
  // slots or the model's slots as the mode requires.
  return app.truckMode ? fyapp::truckGameFiles(app.truckTextures, app.shockSlot, app.axleBarSlot,
                                               app.truckCycleFrames)
                       : fyapp::modelGameFiles(app.textureSlots, app.modelCycleFrames);
}

std::vector<fyapp::ListRow> shownRows(App& app, int shown, const fy::BinModel* model) {
  const std::string_view filter = app.textureFilter;
  // The three cases are a folder list, the whole game list, or the open model's entries. Only the
  // last is cached.
  if (shown != fy::kGameArtSource) return fyapp::textureRows(app.folderTextureList, filter);
  if (!app.onlyModelTextures || !model) return fyapp::textureRows(app.gameTextureList, filter);
  // Entries are built only when marked dirty and then reused every frame. The search text is
  // applied afterwards, so typing never rebuilds them.
  if (app.textureEntriesDirty) {
    app.textureEntries =
        fyapp::listModelTextureEntries(app.gameTextureList, *model, openGameFiles(app));
    app.textureEntriesDirty = false;
  }
  return fyapp::textureEntryRows(app.textureEntries, filter);
}

const std::vector<std::string>& shownList(const App& app, int shown) {
  // The list that row indices point into. Model entries also index the game list, because
  // listModelTextureEntries takes its positions from it.
  return shown == fy::kGameArtSource ? app.gameTextureList : app.folderTextureList;
}

}  // namespace

void App::drawTexturesPanel() {
  // Read once, so a source change made by a button this frame does not mix rows of one list with
  // names of another.
  const int shown = settings.textureSource;
  ImGui::SeparatorText("Textures");
  drawSourceButtons(*this, shown);
  drawFolderLine(*this, shown);
  drawFolderButtons(*this, shown);

  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputTextWithHint("##artfilter", "search textures", textureFilter, sizeof textureFilter);
  const fy::BinModel* modelForFilter = filterModel(*this);
  drawModelFilter(*this, shown, modelForFilter);

  const std::vector<fyapp::ListRow> rows = shownRows(*this, shown, modelForFilter);
  const fyapp::ListClick click = fyapp::drawListBox("##art", rows, textureSelection, true);
  // Rows are positions on screen, but the selection keeps the row's index in the full list. That
  // index stays stable while the search text changes.
  if (click.row >= 0) textureSelection = rows[static_cast<size_t>(click.row)].index;

  const std::vector<std::string>& list = shownList(*this, shown);
  // A selection of -1 or past the end of the shown list leaves the button disabled and opens
  // nothing.
  const bool picked = textureSelection >= 0 && static_cast<size_t>(textureSelection) < list.size();
  ImGui::BeginDisabled(!picked);
  const bool use = ImGui::Button("Use as source");
  ImGui::EndDisabled();
  // A double click opens the texture only if it fell on a row this frame; the button opens the
  // current selection.
  if (picked && (use || (click.row >= 0 && click.doubleClicked))) {
    // A copy: opening may rebuild the list.
    const std::string name = list[static_cast<size_t>(textureSelection)];
    fyapp::openListedTexture(*this, shown, name);
  }
  ImGui::SameLine();
  // The count of rows after the search and the model filter, not the size of the list.
  ImGui::Text("%zu textures", rows.size());
}

namespace fyapp {

std::vector<fy::TextureListEntry> listModelTextureEntries(
    const std::vector<std::string>& list, const fy::BinModel& model,
    const std::map<std::string, std::string>& gameFiles) {
  // Maps each stem to every list position with that stem, since files of one stem may differ in
  // extension. Names of generated maps are left out, so they are never offered as a model's
  // texture.
  std::map<std::string, std::vector<int>> positions;
  for (size_t i = 0; i < list.size(); ++i) {
    if (!fy::isGeneratedMapName(list[i])) {
      positions[fy::textureStem(list[i])].push_back(static_cast<int>(i));
    }
  }
  fy::TextureListContext context{list, positions, gameFiles, {}, {}};
  // The model's texture names go first, then its cycle frames, marked as such; the entries follow
  // this order.
  for (const std::string& name : model.textureNames) {
    fy::appendTextureListEntries(context, name, false);
  }
  for (const std::string& name : model.cycleFrames) {
    fy::appendTextureListEntries(context, name, true);
  }
  return std::move(context.entries);
}

std::vector<ListRow> textureRows(const std::vector<std::string>& names, std::string_view filter) {
  std::vector<ListRow> rows;
  for (size_t i = 0; i < names.size(); ++i) {
    // Each row keeps i, its position in the full list, not its position among the matches.
    if (containsNoCase(names[i], filter)) rows.push_back({static_cast<int>(i), names[i]});
  }
  return rows;
}

std::vector<ListRow> textureEntryRows(const std::vector<fy::TextureListEntry>& entries,
                                      std::string_view filter) {
  std::vector<ListRow> rows;
  for (const fy::TextureListEntry& entry : entries) {
    // An entry's index may be -1, for a missing texture; drawListBox draws such rows disabled.
    if (containsNoCase(entry.text, filter)) rows.push_back({entry.index, entry.text});
  }
  return rows;
}

namespace {

void addSlot(std::map<std::string, std::string>& files, const TextureSlot& slot) {
  // Slots are keyed by stem, so a later slot with the same stem replaces an earlier one.
  files[fy::textureStem(slot.name)] = slot.texture.displayName;
}

void addCycleFrames(std::map<std::string, std::string>& files,
                    const std::map<std::string, std::string>& cycleFrames) {
  // Cycle frames are added after the slots and win over a slot with the same stem.
  for (const auto& [stem, displayName] : cycleFrames) files[stem] = displayName;
}

}  // namespace

std::map<std::string, std::string> modelGameFiles(
    const std::vector<TextureSlot>& slots, const std::map<std::string, std::string>& cycleFrames) {
  std::map<std::string, std::string> files;
  for (const TextureSlot& slot : slots) addSlot(files, slot);
  addCycleFrames(files, cycleFrames);
  return files;
}

std::map<std::string, std::string> truckGameFiles(
    const std::map<std::string, TextureSlot>& slots, const TextureSlot& shock,
    const TextureSlot& axleBar, const std::map<std::string, std::string>& cycleFrames) {
  std::map<std::string, std::string> files;
  for (const auto& entry : slots) addSlot(files, entry.second);
  // An empty name means the truck has no such slot, so no empty stem is added.
  if (!shock.name.empty()) addSlot(files, shock);
  if (!axleBar.name.empty()) addSlot(files, axleBar);
  addCycleFrames(files, cycleFrames);
  return files;
}

std::filesystem::path shownTextureFolder(const App& app, int source) {
  // Work Art uses the App's resolved Art path rather than textureSourceFolder.
  if (source == fy::kWorkArtSource) return app.workArtPath;
  return fy::textureSourceFolder(source, app.gameArtPath, app.settings.workFolder,
                                 app.settings.textureFolder);
}

void openListedTexture(App& app, int source, const std::string& name) {
  if (source == fy::kGameArtSource) {
    app.openGameTexture(name);
  } else {
    // The list holds the names' bytes as they are on disk, UTF-8 or not.
    app.openTextureFile(shownTextureFolder(app, source) / std::filesystem::path(name));
  }
}

}  // namespace fyapp
