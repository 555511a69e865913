// The "Game folder and models" section of the controls panel: the mounted
// game folder and what was wrong with it, the prefer-loose switch, the list of
// models or of trucks with its search and its "uses the open texture" filter,
// and the textures panel. The filter is fed by the texture-use scans, which
// this panel advances a slice at a time, one slice per frame.

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/panels/panel_lists.h"
#include "app/panels/panel_widgets.h"
#include "app/texture_use_scan.h"

namespace {

// How long one frame may spend scanning models or trucks.
constexpr std::chrono::microseconds kScanBudget{8000};
// How many scan errors the tooltip of the error count lists.
constexpr size_t kShownScanErrors = 12;

// Both colours are used only by this panel. The reddish one marks the skipped POD lines in
// drawStatusLines, and the orange one marks the count of scan errors.
const ImVec4 kBadPodColour(1.0f, 0.45f, 0.35f, 1.0f);
const ImVec4 kScanErrorColour(1.0f, 0.7f, 0.3f, 1.0f);

// Shown in place of the status lines and lists when hasGameOrWorkFolder() is false, above the lone
// Open .bin button.
constexpr const char* kNoFolderText =
    "No game folder chosen. Choose it to browse the game's models and textures. Your own "
    "texture folder, a Work folder and loose models work without one.";
constexpr const char* kOpenBinLabel = "Open .bin...";
constexpr const char* kOpenBinTooltip =
    "Open any loose .bin model. Without a game folder the texture you are editing shows on it; "
    "its other textures show as missing.";
// The embedded newlines become line breaks because the text is passed as the argument of a "%s"
// format, never as the format itself.
constexpr const char* kPreferLooseTooltip =
    "The game always loads a file from its POD files first, and only uses a loose file in Art "
    "or Models\nwhen no POD has that name.\nTick this to preview your loose files instead, even "
    "when a POD has the same name, so you can see\nwork in progress before repacking.\nIt "
    "changes only this preview, not the game. With Hexrally style on, saving still warns when "
    "a POD\nwould override your file.";
// Becomes the filterTooltip of kTruckTexts, shown over the "Only trucks that use" checkbox group.
constexpr const char* kTrucksUsingTooltip =
    "Lists the trucks whose parts use the texture you have open, including the shock and\n"
    "axle-bar textures, so you can preview it on the whole assembled truck.\nIt reads the .trk "
    "files and the truck parts from the PODs listed in pod.ini plus the loose\nTruck and Models "
    "folders. With Prefer loose files on, the loose copy of a file is the one\nscanned. It "
    "searches once (the progress bar shows it), then remembers the result; it\nsearches again "
    "when the game folder, Prefer loose files, the Work folder or the located files change.";
// Becomes the filterTooltip of kModelTexts, shown over the "Only models that use" checkbox group.
constexpr const char* kModelsUsingTooltip =
    "Lists the .bin models (props and truck parts) in the game that use the texture you have "
    "open,\nso you can preview it on any of them.\nIt searches the PODs listed in pod.ini plus "
    "the loose Models folder. With Prefer loose files\non, the loose copy of a file is the one "
    "scanned. It searches once, then remembers the\nresult; it searches again when the game "
    "folder, Prefer loose files, the Work folder or the located files change.";

// The texts of one of the two lists.
struct ListTexts {
  // Used only in the exception message of scanUsingTexture, as in "Could not scan the trucks:
  // ...".
  const char* plural;
  const char* separator;
  // An ImGui id starting with "##" hides its label; the two lists use different ids so their
  // search fields keep separate widget state.
  const char* searchId;
  const char* searchHint;
  // Followed by the open texture key, or by "the open texture" when no key is set.
  const char* filterLead;
  const char* filterTooltip;
  // Takes the found count, the total and the texture key in that order, as drawScanProgress passes
  // them.
  const char* doneFormat;
  // Takes the cursor and the total. It is rendered into a 96-byte buffer, so longer text would be
  // truncated.
  const char* progressFormat;
  // Takes one size_t, the number of errors; the first kShownScanErrors of them appear in its
  // tooltip.
  const char* errorFormat;
  const char* listId;
  // Takes one size_t, the number of rows shown after the search and the filter.
  const char* countFormat;
};

constexpr ListTexts kTruckTexts{"trucks",
                                "Trucks",
                                "##truckfilter",
                                "search trucks",
                                "Only trucks that use ",
                                kTrucksUsingTooltip,
                                "%zu of %zu trucks use %s",
                                "scanning trucks %zu / %zu",
                                "%zu trucks or parts could not be scanned",
                                "##trucks",
                                "%zu trucks"};
constexpr ListTexts kModelTexts{"models",
                                "Models",
                                "##modelfilter",
                                "search models",
                                "Only models that use ",
                                kModelsUsingTooltip,
                                "%zu of %zu models use %s",
                                "scanning models %zu / %zu",
                                "%zu models could not be scanned",
                                "##models",
                                "%zu models"};

// Where a scan stands, whichever index it is.
struct ScanState {
  // True only when the index has listed its files and its cursor has reached the total. Until then
  // drawScanProgress shows a bar instead of the result line.
  bool done = false;
  // How many of the total entries have been scanned so far, for example 250 of 1000 gives a bar a
  // quarter full.
  size_t cursor = 0;
  size_t total = 0;
  // drawScanProgress dereferences this without a check, so a caller must always point it at the
  // index's error list.
  const std::vector<std::string>* errors = nullptr;
};

// The chosen path is copied into the deferred lambda because the model opens later, when
// deferWithMessage runs it. The app is captured by reference.
void drawOpenBinButton(App& app) {
  if (ImGui::Button(kOpenBinLabel)) {
    if (const fq::DialogResult chosen = app.askDialog(fq::chooseModelFile, "Open a loose model")) {
      const std::filesystem::path path = *chosen;
      app.deferWithMessage(fyapp::loadingMessage(fw::toUtf8(path.filename())),
                           [&app, path] { app.openModelFile(path, false); });
    }
  }
}

// The first line is the game root, or a note that models and trucks come from the Work folder; the
// missing-POD text and each bad POD follow.
void drawStatusLines(App& app) {
  if (app.gameData) {
    ImGui::TextWrapped("%s", fw::toUtf8(app.gameData->root).c_str());
  } else {
    ImGui::TextWrapped("%s", "No game folder: models and trucks come from the Work folder.");
  }
  // This line only appears when missingPodsText holds text.
  if (!app.missingPodsText.empty()) ImGui::TextWrapped("%s", app.missingPodsText.c_str());
  for (const std::string& pod : app.badPods) {
    fyapp::wrappedColouredText(kBadPodColour, "Bad POD (skipped): " + pod);
  }
}

// The checkbox writes app.preferLoose directly; a change defers a reload behind a "Reloading..."
// message, so the new setting takes effect then.
void drawPreferLoose(App& app) {
  if (ImGui::Checkbox("Prefer loose files (live work)", &app.preferLoose)) {
    app.deferWithMessage("Reloading...", [&app] { app.reload(true); });
  }
  // Attaches to the checkbox, since it is the last item submitted.
  ImGui::SetItemTooltip("%s", kPreferLooseTooltip);
}

// The count line is always shown when there are errors; the tooltip lists at most kShownScanErrors
// of them. For example, 30 errors show "30 models could not be scanned" with 12 names on hover.
void drawScanErrors(const std::vector<std::string>& errors, const ListTexts& texts) {
  if (errors.empty()) return;
  ImGui::TextColored(kScanErrorColour, texts.errorFormat, errors.size());
  if (ImGui::IsItemHovered()) {
    std::string lines;
    for (size_t i = 0; i < std::min(errors.size(), kShownScanErrors); ++i) {
      lines += errors[i] + "\n";
    }
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(lines.c_str());
    ImGui::EndTooltip();
  }
}

// While the scan is unfinished, redrawRequested is set, since each drawn frame advances the scan
// by one slice.
void drawScanProgress(App& app, const ScanState& scan, size_t found, const ListTexts& texts) {
  if (scan.done) {
    ImGui::TextWrapped(texts.doneFormat, found, scan.total, app.currentTextureKey.c_str());
  } else {
    app.redrawRequested = true;
    // A total of 0 gives a full bar instead of dividing by zero. A cursor of 250 with a total of
    // 1000 gives 0.25.
    const float fraction =
        scan.total == 0 ? 1.0f : static_cast<float>(scan.cursor) / static_cast<float>(scan.total);
    char overlay[96];
    std::snprintf(overlay, sizeof overlay, texts.progressFormat, scan.cursor, scan.total);
    // A width of -FLT_MIN stretches the bar to the panel's full available width.
    ImGui::ProgressBar(fraction, ImVec2(-FLT_MIN, 0), overlay);
  }
  drawScanErrors(*scan.errors, texts);
}

// The search field and the filter checkbox; true when the filter is on.
bool drawListFilters(App& app, char* search, size_t searchSize, const ListTexts& texts) {
  // The search buffer is edited in place and read later by truckRows or modelRows through the same
  // array.
  ImGui::SeparatorText(texts.separator);
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputTextWithHint(texts.searchId, texts.searchHint, search, searchSize);
  const std::string& key = app.currentTextureKey;
  // With no texture open, the checkbox is disabled. The stored onlyUsingTexture keeps its value,
  // but the return value below treats the filter as off.
  ImGui::BeginDisabled(key.empty());
  // The "###" id keeps the checkbox identity stable while its text changes with the open texture's
  // key.
  fyapp::checkboxWithText("###usesTexture",
                          texts.filterLead + (key.empty() ? std::string("the open texture") : key),
                          &app.onlyUsingTexture);
  ImGui::EndDisabled();
  // Covers the whole checkbox group, because checkboxWithText ends with EndGroup.
  ImGui::SetItemTooltip("%s", texts.filterTooltip);
  return app.onlyUsingTexture && !key.empty();
}

// Advances a texture-use scan by one slice and shows where it stands; the
// names found so far go to `found`. A failure to list the game's files
// turns the filter off and is reported once, instead of ending the frame;
// false then.
template <typename Index, typename Scan>
bool scanUsingTexture(App& app, const ListTexts& texts, Index& index,
                      const std::vector<std::string> Index::*all, Scan scan,
                      std::vector<std::string>& found) {
  // Runs each frame while the filter is on. The scan spends at most kScanBudget and returns every
  // name found so far, which replaces `found` as a whole.
  try {
    found = scan(app.activeGameData(), app.currentTextureKey, index, kScanBudget);
  } catch (const std::exception& e) {
    // Turning the filter off stops the scan from being retried every frame, so the error is pushed
    // only once.
    app.onlyUsingTexture = false;
    app.pushError(std::string("Could not scan the ") + texts.plural + ": " + e.what());
    return false;
  }
  // `all` is a member pointer selecting the index's full list, such as TruckStemIndex::trucks,
  // which gives the total.
  const size_t total = (index.*all).size();
  drawScanProgress(app, {index.listed && index.cursor >= total, index.cursor, total, &index.errors},
                   found.size(), texts);
  return true;
}

// The trucks list; returns the file name of a clicked truck, or empty.
std::string drawTrucksList(App& app) {
  const ListTexts& texts = kTruckTexts;
  std::vector<std::string> using_;
  bool filtered = drawListFilters(app, app.truckFilter, sizeof app.truckFilter, texts);
  // Thanks to the short-circuit, the scan only advances while the filter is effective. A failed
  // scan leaves the list unfiltered.
  filtered =
      filtered && scanUsingTexture(app, texts, app.truckStemIndex, &fyapp::TruckStemIndex::trucks,
                                   fyapp::trucksUsingStem, using_);
  // A null pointer tells truckRows not to filter by texture use; `using_` must outlive this call
  // because truckRows keeps views into it.
  const std::vector<fyapp::ListRow> rows = fyapp::truckRows(
      app.truckList, filtered ? &using_ : nullptr, app.truckFilter, app.workTrucks);
  int selected = -1;
  for (const fyapp::ListRow& row : rows) {
    // row.index is a position in truckList, so the selection is marked only if the open truck is
    // still among the shown rows.
    if (app.truckOpen && app.truckName == app.truckList[static_cast<size_t>(row.index)].file) {
      selected = row.index;
    }
  }
  const fyapp::ListClick click = fyapp::drawListBox(texts.listId, rows, selected, false);
  ImGui::Text(texts.countFormat, rows.size());
  // click.row indexes `rows`; it is mapped back through row.index to the entry in truckList.
  if (click.row < 0) return {};
  return app.truckList[static_cast<size_t>(rows[static_cast<size_t>(click.row)].index)].file;
}

// The models list; returns the name of a clicked model, or empty.
std::string drawModelsList(App& app) {
  const ListTexts& texts = kModelTexts;
  std::vector<std::string> using_;
  bool filtered = drawListFilters(app, app.modelFilter, sizeof app.modelFilter, texts);
  // Puts the Open .bin button beside the filter checkbox when its width fits on the line.
  fyapp::sameLineIfFits(fyapp::buttonWidth(kOpenBinLabel));
  drawOpenBinButton(app);
  filtered =
      filtered && scanUsingTexture(app, texts, app.modelStemIndex, &fyapp::ModelStemIndex::models,
                                   fyapp::modelsUsingStem, using_);
  // Row indices refer to `names`, which is either the scan's result or the full modelList; both
  // the selection and the click must index this same vector.
  const std::vector<std::string>& names = filtered ? using_ : app.modelList;
  const std::vector<fyapp::ListRow> rows = fyapp::modelRows(names, app.modelFilter, app.workModels);
  int selected = -1;
  // A model is marked in the list only when it has no modelFilePath, so a model opened from a file
  // path is never shown as selected.
  if (app.model && app.modelFilePath.empty()) {
    for (const fyapp::ListRow& row : rows) {
      if (names[static_cast<size_t>(row.index)] == app.modelName) selected = row.index;
    }
  }
  const fyapp::ListClick click = fyapp::drawListBox(texts.listId, rows, selected, false);
  ImGui::Text(texts.countFormat, rows.size());
  if (click.row < 0) return {};
  return names[static_cast<size_t>(rows[static_cast<size_t>(click.row)].index)];
}

}  // namespace

void App::drawGamePanel() {
  // A collapsed header returns before PushID, so there is nothing to pop.
  if (!ImGui::CollapsingHeader("Game folder and models", ImGuiTreeNodeFlags_DefaultOpen)) return;
  ImGui::PushID("game");
  std::string clickedModel;
  std::string clickedTruck;
  if (!hasGameOrWorkFolder()) {
    ImGui::TextWrapped("%s", kNoFolderText);
    ImGui::SeparatorText("Models");
    drawOpenBinButton(*this);
    // Attaches to the Open .bin button, the last item drawn.
    ImGui::SetItemTooltip("%s", kOpenBinTooltip);
  } else {
    drawStatusLines(*this);
    // Prefer loose chooses between POD and loose copies, so it is only offered when a game folder
    // is mounted.
    if (gameData) drawPreferLoose(*this);
    if (truckMode) {
      // Only one list is drawn per frame, so at most one of clickedTruck and clickedModel gets
      // set.
      clickedTruck = drawTrucksList(*this);
    } else {
      clickedModel = drawModelsList(*this);
    }
  }
  drawTexturesPanel();
  ImGui::PopID();

  // The open is deferred with a loading message after the panel, including drawTexturesPanel, has
  // been drawn for this frame.
  if (!clickedModel.empty()) {
    deferWithMessage(fyapp::loadingMessage(clickedModel),
                     [this, clickedModel] { openModel(clickedModel, false); });
  } else if (!clickedTruck.empty()) {
    deferWithMessage(fyapp::loadingMessage(clickedTruck),
                     [this, clickedTruck] { openTruck(clickedTruck, false); });
  }
}

namespace fyapp {

ListClick drawListBox(const char* id, const std::vector<ListRow>& rows, int selectedIndex,
                      bool allowDoubleClick) {
  ListClick click;
  // The box is as wide as the panel and about eight text lines tall.
  const ImVec2 size(-FLT_MIN, ImGui::GetTextLineHeightWithSpacing() * 8);
  // When BeginListBox returns false, EndListBox must not be called, so the function returns with
  // no click.
  if (!ImGui::BeginListBox(id, size)) return click;
  const ImU32 textColour = ImGui::GetColorU32(ImGuiCol_Text);
  const ImU32 disabledColour = ImGui::GetColorU32(ImGuiCol_TextDisabled);
  // The clipper submits only the visible rows, so long lists cost only what is on screen.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(rows.size()));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const ListRow& row = rows[static_cast<size_t>(i)];
      // A row with a negative index is drawn in the disabled colour and cannot be picked or shown
      // as selected.
      const bool pickable = row.index >= 0;
      ImGuiSelectableFlags flags = pickable ? 0 : ImGuiSelectableFlags_Disabled;
      if (allowDoubleClick) flags |= ImGuiSelectableFlags_AllowDoubleClick;
      // Every row uses the same "##row" label, so the row position pushed here keeps the ids
      // distinct.
      ImGui::PushID(i);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      // The label stays out of the id and is drawn as plain text over the row.
      if (ImGui::Selectable("##row", pickable && row.index == selectedIndex, flags)) {
        click.row = i;
        // Read from the mouse state at the time of the click; it is only meaningful when
        // allowDoubleClick lets the selectable report double clicks.
        click.doubleClicked = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
      }
      ImGui::GetWindowDrawList()->AddText(at, pickable ? textColour : disabledColour,
                                          row.label.data(), row.label.data() + row.label.size());
      // Shows the whole label as a tooltip when its drawn end passes the visible area.
      fyapp::wholeTextTooltipIfCut(row.label, at.x + fyapp::textWidth(row.label));
      ImGui::PopID();
    }
  }
  ImGui::EndListBox();
  return click;
}

// The checkbox gets only an id, and the text is wrapped beside it. Clicking the text also toggles
// the value, and the group makes a following tooltip cover both the box and the text.
bool checkboxWithText(const char* id, const std::string& text, bool* value) {
  ImGui::BeginGroup();
  bool changed = ImGui::Checkbox(id, value);
  ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
  ImGui::AlignTextToFramePadding();
  // Wrapped beside the box: a long model or texture name stays readable.
  fyapp::wrappedText(text);
  // IsItemClicked here refers to the wrapped text item, not the box.
  if (ImGui::IsItemClicked()) {
    *value = !*value;
    changed = true;
  }
  ImGui::EndGroup();
  return changed;
}

// Each row keeps its position in `names`. The match is case-insensitive on the name, and "
// [work]" is appended for names in workModels. For example, names {A.BIN, B.BIN} with the filter
// "b" give one row with index 1.
std::vector<ListRow> modelRows(const std::vector<std::string>& names, std::string_view filter,
                               const std::set<std::string>& workModels) {
  std::vector<ListRow> rows;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!containsNoCase(names[i], filter)) continue;
    rows.push_back(
        {static_cast<int>(i), names[i] + (workModels.count(names[i]) ? "  [work]" : "")});
  }
  return rows;
}

std::vector<ListRow> truckRows(const std::vector<fy::TruckListEntry>& trucks,
                               const std::vector<std::string>* usingTexture,
                               std::string_view filter, const std::set<std::string>& workTrucks) {
  // These views point into *usingTexture, which stays alive for the whole call.
  std::set<std::string_view> using_;
  if (usingTexture) using_.insert(usingTexture->begin(), usingTexture->end());
  std::vector<ListRow> rows;
  for (size_t i = 0; i < trucks.size(); ++i) {
    const fy::TruckListEntry& truck = trucks[i];
    // Membership and the work tag are checked by file name, but the search filter matches the
    // display label.
    if (usingTexture && !using_.count(truck.file)) continue;
    if (!containsNoCase(truck.label, filter)) continue;
    rows.push_back(
        {static_cast<int>(i), truck.label + (workTrucks.count(truck.file) ? "  [work]" : "")});
  }
  return rows;
}

std::string loadingMessage(const std::string& name) {
  return "Loading " + name + "...";
}

}  // namespace fyapp
