#pragma once

// The desktop program's one object. App owns the map pipeline, the edited
// parameters, the settings, the mounted game data and its lists, the open
// model and truck, the message queue, the export state, the 2D view textures
// and the two 3D renderers. Its methods are spread over one file per concern:
//   app.cpp                    construction, destruction, messages
//   app_frame.cpp              event loop, frame, deferral, UI scale
//   app_regenerate.cpp         regeneration, status line, 2D view textures
//   app_game_folder.cpp        game folder, Work folder, located files, lists
//   app_open_texture.cpp       opening source textures and masks
//   app_export.cpp             export actions
//   app_presets.cpp            preset actions
//   app_models.cpp             opening and closing models
//   app_truck.cpp              opening and closing trucks
//   app_preview_sync.cpp       keeping the 3D renderers up to date
//   panels/*.cpp               the panels and popups
// Everything runs on the one thread that owns the GL context.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_services.h"
#include "app/model_file_reader.h"
#include "app/settings.h"
#include "app/texture_use_scan.h"
#include "app/version.h"
#include "core/gl_render_target.h"
#include "core/image.h"
#include "core/pipeline.h"
#include "core/pipeline_params.h"
#include "game/bin_model.h"
#include "game/export_naming.h"
#include "game/export_plan.h"
#include "game/game_data.h"
#include "game/game_texture.h"
#include "game/missing_textures.h"
#include "game/preview_texture.h"
#include "game/texture_list_text.h"
#include "game/truck_list.h"
#include "game/truck_scene.h"
#include "platform/glfw_context.h"
#include "preview/orbit_camera.h"
#include "preview/preview_lighting.h"
#include "preview/preview_renderer.h"
#include "preview/truck_renderer.h"

struct GLFWwindow;

// One message of the queue, or one line of the export results.
struct AppMessage {
  uint8_t kind = 0;  // 0 error (a failure line), 1 notice (a success line)
  std::string text;  // UTF-8
  // Empty, or a folder that the Notice popup offers as the Work folder; in
  // the export results the written file.
  std::filesystem::path path;
};

constexpr uint8_t kMessageError = 0;
constexpr uint8_t kMessageNotice = 1;

// The user's own AO image for one source.
struct BakedAo {
  fw::Image image;
  std::string fileName;        // UTF-8, without folder
  std::filesystem::path file;  // the file it was read from
};

// One texture of the open model or truck.
struct TextureSlot {
  std::string name;         // as the model's BIN file gives it
  fy::GameTexture texture;  // its image is released once the slot is built
  std::vector<std::string> sidecarNotes;
  int width = 0;  // the size as found, before engine resampling
  int height = 0;
  PreviewTexture preview;  // what the renderers draw
};

// One placed part of the open truck.
struct OpenTruckPart {
  fy::BinModel model;
  std::array<float, 16> transform{};
  bool body = false;  // the body (the last part of the scene) is reflective
  std::string modelName;
  std::string source;
  std::optional<std::string> shadowed;
  std::vector<std::string> textureKeys;  // upper-cased texture names, in order
};

// One tab of the 2D view and one thumbnail of the strip.
struct ViewTab {
  fw::PipelineNode node;
  const char* label;
  const char* tooltip;  // null when none
};

constexpr int kViewTabCount = 7;
extern const std::array<ViewTab, kViewTabCount> kViewTabs;

// One view texture: the GL name (0 before the first upload) and its size.
struct ViewTexture {
  uint32_t id = 0;
  int width = 0;
  int height = 0;
};

// How long one pipeline node took in the last regeneration.
struct NodeTiming {
  const char* label;
  double ms;
};

class App {
 public:
  // The settings' notice, when there is one, is the first message queued.
  App(fq::GlfwContext& context, const std::filesystem::path& startImage, LoadedSettings settings,
      AppServices services = defaultAppServices());
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // --- app.cpp: messages ---
  void pushError(std::string text);
  void pushNotice(std::string text);
  // Queues the message unless an identical one is already waiting, so a
  // failure that recurs on every frame or regeneration shows once.
  void pushMessage(AppMessage message);
  // Shows one of the fq dialogs (given the backend and the main window, then
  // `args`) and returns its answer. A dialog that could not be shown answers
  // nothing and its reason is queued as an Error; a cancelled one is quiet.
  template <typename Dialog, typename... Args>
  fq::DialogResult askDialog(Dialog dialog, const Args&... args) {
    std::string error;
    fq::DialogResult answer = dialog(services.dialogs, window(), args..., &error);
    if (!answer && !error.empty()) pushError(std::move(error));
    return answer;
  }
  // Window callbacks; they find the App through the window's user pointer.
  static void onContentScale(GLFWwindow* window, float xscale, float yscale);
  static void onDrop(GLFWwindow* window, int count, const char** paths);
  // The start-up checks of the saved Work, game and texture folders.
  void checkSavedFolders();
  // Writes the settings file. A folder whose name cannot be written keeps
  // the value the file holds and is named once in a Notice. True when the
  // file was written; otherwise failure, when given, receives why not. The
  // first failed write of a run is told in a Notice, whatever asked for
  // it. Nothing is written in a run whose settings may not be saved.
  bool writeSettings(std::string* failure = nullptr);

  // --- app_frame.cpp: event loop and frame ---
  void run();
  void frame();
  void deferWithMessage(std::string message, std::function<void()> action);
  void applyUiScale(float scale);
  float thumbnailStripHeight();
  // The steps of one frame and one loop turn.
  void runPendingAction();
  void openDroppedFile();
  void drawRootWindow();
  void regenerateAfterDebounce(bool gutterWasOn);
  void render();
  // The window's framebuffer bound and cleared for a frame.
  void clearWindow();
  void trackWindow();
  // Closes the user-interface frame that an exception left open.
  void endFailedUiFrame();
  // A frame of the modal popups alone, drawn while a frame failure is shown.
  void popupsOnlyFrame();

  // --- app_regenerate.cpp: regeneration, status line, view textures ---
  void setSource(fw::Image image, const std::string& name, const std::string& key, bool isRaw,
                 std::vector<std::string> warnings);
  bool regenerate();
  void uploadViews();
  std::string statusText() const;
  float statusHeight(float wrapWidth);
  bool looksLikeUvAtlas() const;

  // --- app_game_folder.cpp: game folder, Work folder, located files ---
  bool setGameFolder(const std::filesystem::path& p);
  void setLookupLayers(std::filesystem::path workFolder,
                       std::map<std::string, std::filesystem::path> located);
  void setWorkFolder(const std::filesystem::path& p);
  void setLocated(std::map<std::string, std::filesystem::path> located);
  void setTextureSource(int source);
  // The texture list that can be shown when the chosen one cannot.
  void fixTextureSource();
  bool hasGameOrWorkFolder() const;
  void rebuildLists();
  void rebuildTextureList();
  void reload(bool reopenTexture);
  // The game data of every lookup: the mounted game, else the Work-only one.
  const fy::GameData& activeGameData() const;

  // --- app_open_texture.cpp: sources and masks ---
  void openGameTexture(const std::string& name);
  void openTextureFile(const std::filesystem::path& path);
  void openMask(const std::filesystem::path& path);

  // --- app_models.cpp: models ---
  void openModel(const std::string& name, bool keepCamera);
  // A loose .bin file. A file inside a game folder other than the mounted
  // one and the Work folder mounts that folder first.
  void openModelFile(std::filesystem::path path, bool keepCamera);
  // The open loose model read again with the layers as they now are, for a
  // reload: the game folder stays as it is, the camera is kept and no
  // notice is given.
  void reopenModelFile(std::filesystem::path path);
  // Reads and installs a loose model; false when it failed (reported).
  bool readModelFile(std::filesystem::path path, bool keepCamera);
  bool loadModelBytes(const fy::GameData& gameData, const std::string& name,
                      const std::vector<uint8_t>& bytes, std::string sourceLabel,
                      std::optional<std::string> shadowed, bool keepCamera);
  void closeModel();
  void refreshMissingTextures(bool truck);

  // --- app_truck.cpp: trucks ---
  void openTruck(const std::string& name, bool keepCamera);
  void closeTruck();

  // --- app_preview_sync.cpp: the 3D renderers ---
  void syncPreview();
  void rebuildPreviewScene();
  void buildTruckScene();
  PreviewTexture livePreviewMaps();
  void frameCamera();

  // --- app_export.cpp: export actions ---
  ExportRequest makeExportRequest();
  std::string exportSourceName();
  std::filesystem::path exportFolder();
  std::filesystem::path extrasFolder();
  std::filesystem::path workArtFolder();
  std::string listFolderKey();
  void refreshExportPlan(bool force);
  void requestExportSave();
  void doExportSave(bool overwrite);
  // Why Save never writes the planned file: it is the open source image, the
  // open UV mask or the current source's own AO file. Empty when it may be
  // written. The target's folder is looked at through the plan's index.
  std::string refusedTarget(const std::filesystem::path& target, fy::FolderIndex& folders) const;
  const fw::Image* bakedAoForCurrent() const;
  // The key of the current source's own AO image: its file path, else its
  // game name, so that two sources of one display name never share one.
  std::string bakedAoKey() const;
  void chooseBakedAo();

  // --- app_presets.cpp: preset actions ---
  void applyPresetFile(const std::filesystem::path& file);
  void savePresetAs();
  // The folder "presets" beside the program.
  std::filesystem::path presetsFolder() const;

  // --- panels ---
  void drawTopBar();                       // panels/top_bar.cpp
  void drawModals();                       // panels/popups.cpp
  void openNextModal();                    // panels/popups.cpp
  void drawMessagePopups();                // panels/popups.cpp
  void drawAboutPopup();                   // panels/popups.cpp
  void drawCommandLinePopup();             // panels/popups.cpp
  void drawAtlasPopup();                   // panels/popups.cpp
  void drawOverwritePopup();               // panels/export_popup.cpp
  void drawViewPanel();                    // panels/view_2d.cpp
  void drawThumbnailStrip();               // panels/view_2d.cpp
  void draw2dToolbar();                    // panels/view_2d.cpp
  void draw2dCanvas();                     // panels/view_2d.cpp
  void drawThumbnail(int tab, float box);  // panels/view_2d.cpp
  void draw3dPanel();                      // panels/view_3d.cpp
  void draw3dCanvas();                     // panels/view_3d.cpp
  void drawControlsPanel();                // panels/controls_panel.cpp
  void drawWorkFolderRow();                // panels/controls_panel.cpp
  void chooseTextureFolder();              // panels/controls_panel.cpp
  void drawPresetsPanel();                 // panels/presets_panel.cpp
  void drawExportPanel();                  // panels/export_panel.cpp
  void drawExportMapCheckbox(const ExportRequest& request, const char* label, int kind, bool* value,
                             bool forced);  // panels/export_panel.cpp
  void drawNamePatternField(const char* label,
                            std::string& pattern);  // panels/export_panel.cpp
  void drawGamePanel();                             // panels/game_panel.cpp
  void drawTexturesPanel();                         // panels/textures_panel.cpp
  void draw3dInfoPanel();                           // panels/model_info_panel.cpp
  void drawMissingTexturesPanel();                  // panels/model_info_panel.cpp
  std::string describeTextureSlot(const TextureSlot& slot,
                                  bool isStrip);  // panels/model_info_panel.cpp

  GLFWwindow* window() const { return context.window; }

  // Removes the window's user pointer and callbacks when destroyed, so that
  // no callback reaches an App that is gone, however its construction ended.
  struct WindowHooks {
    GLFWwindow* window = nullptr;
    void install(GLFWwindow* target, App* app);
    void remove();
    WindowHooks() = default;
    WindowHooks(const WindowHooks&) = delete;
    WindowHooks& operator=(const WindowHooks&) = delete;
    ~WindowHooks() { remove(); }
  };

  // ---------------------------------------------------------------------
  // Core and regeneration.
  fq::GlfwContext& context;
  fw::Pipeline pipeline;  // built first, destroyed last
  AppServices services;
  WindowHooks windowHooks;
  int64_t debounceMs = 50;
  std::chrono::steady_clock::time_point lastEditTime{};
  bool editPending = false;
  fw::PipelineParams editedParams;

  // Current source.
  std::string sourceName;  // display name; also the key of the user's AO files
  int sourceWidth = 0;
  int sourceHeight = 0;
  std::string maskName;  // UTF-8 file name of the applied UV mask
  // The file of the last mask applied: the open mask while the pipeline
  // holds one.
  std::filesystem::path maskFilePath;
  int maskWidth = 0;
  int maskHeight = 0;
  int sourceGeneration = 0;
  fw::Image sourceImage;
  std::optional<PreviewTexture> engineViewCache;
  bool sourceIsRaw = false;
  std::string currentTextureKey;          // textureStem of the source's name
  std::filesystem::path textureFilePath;  // empty for a game texture
  std::string gameTextureName;            // empty for a file
  // The file on disk that the open source was read from: textureFilePath,
  // or the loose file of a game texture; empty for an entry of a POD.
  std::filesystem::path sourceFilePath;

  // Window, messages and popups.
  std::vector<std::filesystem::path> droppedPaths;
  std::vector<AppMessage> messages;  // the front is shown
  float requestedUiScale = 0.0f;     // 0 = nothing requested
  float uiScale = 1.0f;              // 1..4
  bool atlasRecheck = false;
  bool showAtlasPopup = false;
  bool atlasDontShowAgain = false;
  bool showAbout = false;
  bool showCommandLine = false;
  bool openOverwritePopup = false;
  std::string statusMessage;
  WindowRect trackedWindow;
  double windowChangeTime = -1.0;  // GLFW seconds; -1 = no unsaved change
  bool redrawRequested = false;
  // A frame failed: the loop draws only the popups until every message has
  // been answered.
  bool showingFrameFailure = false;
  std::function<void()> pendingAction;
  std::string pendingMessage;
  bool overlayShown = false;

  // 2D view.
  std::array<ViewTexture, kViewTabCount> viewTextures{};
  int selectedTab = 1;  // Normal
  bool fitRequested = true;
  bool tile2x2 = false;
  float zoom = 1.0f;
  float pan[2] = {0.0f, 0.0f};  // NaN = centre at the next draw
  bool expandGutterView = false;
  bool opaqueDisplay = false;
  bool refreshAllViews = false;
  int viewEdgeBand = 1;
  double updateMs = 0.0;
  double uploadMs = 0.0;
  std::vector<NodeTiming> nodeTimings;
  bool hasUpdate = false;
  // The largest texture the GPU takes (GL_MAX_TEXTURE_SIZE), read at the
  // first upload; 0 until then.
  int maxTextureSize = 0;
  // The source generation whose maps were last reported as over that limit.
  int oversizeReportedGeneration = 0;

  // Settings.
  std::filesystem::path settingsPath;
  Settings settings;
  // The settings as the file holds them: as read at start, then as written.
  Settings storedSettings;
  bool settingsDirty = false;
  // The folders already named as not storable, with their setting.
  std::set<std::pair<std::string, std::filesystem::path>> unstorableFoldersNamed;
  // False when the unreadable settings file could not be moved aside at
  // start: a save would replace it, so none is made in this run.
  bool settingsSaveAllowed = true;
  // Whether a failed save of the settings has been told in this run.
  bool settingsSaveFailureTold = false;

  // Game data, lists and filters.
  std::optional<fy::GameData> gameData;
  fy::GameData workGameData;
  std::shared_ptr<const fy::LookupLayers> lookupLayers;
  std::filesystem::path gameArtPath;
  std::filesystem::path workArtPath;
  bool preferLoose = false;
  std::string missingPodsText;
  std::vector<std::string> badPods;
  std::set<std::string> workModels;
  std::set<std::string> workTrucks;
  std::vector<std::string> modelList;
  std::vector<fy::TruckListEntry> truckList;
  std::vector<std::string> gameTextureList;
  std::vector<std::string> folderTextureList;
  char modelFilter[128] = {};
  char truckFilter[128] = {};
  char textureFilter[128] = {};
  bool onlyUsingTexture = false;
  bool onlyModelTextures = false;
  int textureSelection = -1;
  std::vector<fy::TextureListEntry> textureEntries;
  bool textureEntriesDirty = true;
  fyapp::ModelStemIndex modelStemIndex;
  fyapp::TruckStemIndex truckStemIndex;
  float gameDefaultStrength = 2.2f;
  std::string gameStrengthSource = "default";
  std::vector<fy::MissingTexture> modelMissing;
  std::vector<fy::MissingTexture> truckMissing;
  std::string missingStatus;

  // Export and presets.
  std::filesystem::path exportFolderOverride;
  std::string exportOverrideKey;
  ExportPlan exportPlan;
  // refusedTarget of each file of exportPlan, made with the plan.
  std::vector<std::string> planRefusals;
  ExportPlan confirmPlan;
  std::string planSignature;
  std::string confirmSignature;
  std::string planError;
  bool planDirty = true;
  std::vector<std::string> existingFiles;
  std::vector<AppMessage> exportResults;
  // Set when Save or the overwrite question has just given result lines:
  // the export panel scrolls them into view when it next draws them.
  bool revealExportResults = false;
  std::map<std::string, BakedAo> bakedAo;  // by bakedAoKey()
  std::vector<std::filesystem::path> presetFiles;

  // 3D preview, open model and truck.
  bool useMaskAlpha = false;
  PreviewLighting lighting;
  OrbitCamera camera;
  bool view3d = false;
  bool terrainMode = false;
  bool truckMode = false;
  std::optional<fy::BinModel> model;
  std::string modelName;
  std::filesystem::path modelFilePath;  // the loose file; empty when opened by name
  std::string modelSource;
  std::optional<std::string> modelShadowed;
  std::vector<TextureSlot> textureSlots;
  std::map<std::string, std::string> modelCycleFrames;
  bool truckOpen = false;
  std::string truckName;
  std::vector<OpenTruckPart> truckParts;
  std::vector<fy::TruckStrip> truckStrips;
  std::map<std::string, TextureSlot> truckTextures;
  TextureSlot shockSlot;
  TextureSlot axleBarSlot;
  fy::BinModel truckModel;
  std::map<std::string, std::string> truckCycleFrames;
  std::vector<std::string> truckNotes;
  std::vector<std::string> truckSceneNotes;
  std::string truckStatus;
  std::string truckSource;
  std::optional<std::string> truckShadowed;
  std::string truckTitle;
  int truckVersion = 0;
  bool truckReflections = true;
  bool groundPlane = false;
  std::unique_ptr<TruckRenderer> truckRenderer;
  std::unique_ptr<PreviewRenderer> previewRenderer;
  fw::RenderTarget previewTarget;
  bool sceneDirty = false;
  bool previewTexturesDirty = false;
  bool reframeRequested = false;
};

namespace fyapp {

// app.cpp. The parts in order, each after the separator once the text is
// non-empty.
std::string joinStrings(const std::vector<std::string>& parts, const char* separator);
// The next item on the same line only when it fits in the content region;
// a negative spacing is the style's item spacing.
void sameLineIfFits(float width, float spacing = -1.0f);
// modelFileReader: app/model_file_reader.h.

// app_regenerate.cpp. The text contains "UV atlas".
bool mentionsUvAtlas(const std::string& text);

// app_game_folder.cpp. Case-insensitive (ASCII) substring test; every text
// contains the empty filter.
bool containsNoCase(std::string_view text, std::string_view filter);
// The key by which two paths are compared as the same file.
std::string lowerPathKey(const std::filesystem::path& path);

// app_export.cpp. Every input of the export plan in one text; two requests
// plan alike exactly when their signatures are equal.
std::string exportPlanSignature(const ExportRequest& request, int sourceGeneration,
                                bool gameMounted);

// panels/export_panel.cpp. The text cut to at most maxBytes bytes, never
// inside a UTF-8 character.
std::string cutUtf8(std::string text, std::size_t maxBytes);

// app_presets.cpp.
bool sameFileCanonical(const std::filesystem::path& a, const std::filesystem::path& b);

// app_models.cpp.
TextureSlot loadTextureSlot(const fy::GameData& gameData, const std::string& name,
                            bool wantSidecars);

// panels/textures_panel.cpp.
std::vector<fy::TextureListEntry> listModelTextureEntries(
    const std::vector<std::string>& list, const fy::BinModel& model,
    const std::map<std::string, std::string>& gameFiles);

// panels/model_info_panel.cpp.
std::string squareSizeText(int w, int h);
std::string cycleFrameNote(const fy::BinModel& model, std::string_view key);

// app_preview_sync.cpp. The maps that the live "_N" texture is packed from.
struct LiveNormalInputs {
  std::optional<fw::Image> normal;
  std::optional<fw::Image> ao;
  std::optional<fw::Image> specularMask;
  bool useMaskAlpha = false;
};
PreviewTexture packLiveNormal(const PreviewTexture& engineView, const LiveNormalInputs& inputs);

}  // namespace fyapp
