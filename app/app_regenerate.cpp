// From the pipeline to the screen: installing a source, regenerating with
// per-node timings, uploading the changed maps into the 2D view's textures,
// and the status line under the view.

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "core/gl_functions.h"
#include "core/gutters.h"

// The 2D view's tabs in display order. A row's index is also its index into viewTextures, and
// uploadViews walks these rows. The third field is a tooltip, or nullptr for none.
const std::array<ViewTab, kViewTabCount> kViewTabs = {{
    {fw::PipelineNode::Filled, "Source", nullptr},
    {fw::PipelineNode::Normal, "Normal", nullptr},
    {fw::PipelineNode::Ao, "AO", nullptr},
    {fw::PipelineNode::Specular, "Specular (not used for Hexrally directly)",
     "Hexrally reads no specular file; this map feeds the specular mask (_N alpha)."},
    {fw::PipelineNode::SpecularMask, "Specular mask (_N alpha: trucks only)",
     "Used as _N alpha by trucks and other non-instanced objects;\nstatic props ignore it in "
     "game."},
    {fw::PipelineNode::Displacement, "Displacement (not used for Hexrally)",
     "Hexrally does not read displacement maps (its engine uses only _N and _AO).\nGenerated "
     "here for your own use, e.g. other engines or tools."},
    {fw::PipelineNode::Mask, "Gutter mask", nullptr},
}};

namespace {

const char* nodeLabel(int32_t node) {
  static const char* const labels[] = {"mask", "report",   "filled",        "grey",        "normal",
                                       "ao",   "specular", "specular mask", "displacement"};
  // The labels are indexed by the node's number, so their order must follow fw::PipelineNode's
  // numbering. An out-of-range number gives "?".
  return node >= 0 && node < fw::kPipelineNodeCount ? labels[node] : "?";
}

double millisecondsSince(std::chrono::steady_clock::time_point start,
                         std::chrono::steady_clock::time_point now) {
  return std::chrono::duration<double, std::milli>(now - start).count();
}

bool contains(const std::vector<int32_t>& nodes, int32_t node) {
  return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

// A printf-style piece of the status line, cut at 96 bytes like the rest.
template <typename... Args>
std::string piece(const char* format, Args... args) {
  char buffer[96];
  // snprintf truncates at 95 characters plus the terminator, so a long piece is cut rather than
  // overflowing.
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// RGBA texels for the view: converted only when needed, alpha forced on
// for the opaque display.
const fw::Image& displayImage(const fw::Image& image, bool opaque, fw::Image& scratch) {
  // An RGBA image shown with its own alpha is returned as it is. Any other image is converted into
  // scratch, which must outlive the returned reference.
  if (image.channels == 4 && !opaque) return image;
  scratch = fw::toRgba(image);
  if (opaque) {
    // In RGBA data every fourth byte, starting at index 3, is alpha.
    for (std::size_t i = 3; i < scratch.pixels.size(); i += 4) scratch.pixels[i] = 255;
  }
  return scratch;
}

void uploadTexture(ViewTexture& slot, const fw::Image& rgba) {
  namespace gl = fw::gl;
  // An id of 0 means no texture has been created for this row yet; after that the same texture
  // object is reused for each upload.
  if (slot.id == 0) gl::glGenTextures(1, &slot.id);
  gl::glBindTexture(GL_TEXTURE_2D, slot.id);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // Minifying filters linearly while magnifying keeps texels as sharp blocks, so a zoomed-in map
  // shows its exact pixels.
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba.width, rgba.height, 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, rgba.pixels.data());
  // This restores OpenGL's default unpack alignment of 4 after the byte-aligned upload.
  gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl::glBindTexture(GL_TEXTURE_2D, 0);
}

int queryMaxTextureSize() {
  GLint size = 0;
  // uploadViews calls this once and caches the result in maxTextureSize.
  fw::gl::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return size;
}

}  // namespace

void App::setSource(fw::Image image, const std::string& name, const std::string& key, bool isRaw,
                    std::vector<std::string> warnings) {
  // The generation number lets uploadViews report an oversize error once per opened source.
  sourceGeneration += 1;
  exportResults.clear();
  fw::Image copy = image;
  // The pipeline receives the original image and the App keeps a copy in sourceImage. The return
  // value says whether the installed UV mask was dropped for the new source.
  const bool maskDropped = pipeline.setSource(std::move(image));
  sourceImage = std::move(copy);
  sourceName = name;
  sourceWidth = sourceImage.width;
  sourceHeight = sourceImage.height;
  currentTextureKey = key;
  sourceIsRaw = isRaw;
  // Dropping the cache makes livePreviewMaps rebuild the engine view from the new source.
  engineViewCache.reset();
  sceneDirty = true;
  for (std::string& warning : warnings) pushNotice(std::move(warning));
  if (maskDropped) {
    // maskWidth and maskHeight still hold the old mask here. For example: "UV mask cleared: it was
    // 1024x1024, the new texture is 512x512".
    pushNotice("UV mask cleared: it was " + std::to_string(maskWidth) + "x" +
               std::to_string(maskHeight) + ", the new texture is " + std::to_string(sourceWidth) +
               "x" + std::to_string(sourceHeight));
    maskName.clear();
  }
  regenerate();
  // This runs after regenerate because it reads the warnings that the new run produced.
  showAtlasPopup = looksLikeUvAtlas();
}

// Returns false when the pipeline threw. Whatever it reports as recomputed is still uploaded.
bool App::regenerate() {
  const auto start = services.steadyNow();
  bool result = true;
  try {
    pipeline.run();
  } catch (const std::exception& e) {
    pushError(std::string("Regeneration failed: ") + e.what());
    result = false;
  }
  const std::vector<int32_t>& recomputed = pipeline.recomputed();
  if (recomputed.empty()) {
    // Nothing was recomputed, so timings and flags keep their earlier values. The views are still
    // uploaded so that a forced refresh or a changed gutter band takes effect.
    uploadViews();
    return result;
  }
  // updateMs measures the pipeline run only; upload time goes to uploadMs.
  updateMs = millisecondsSince(start, services.steadyNow());
  nodeTimings.clear();
  for (int32_t node : recomputed) {
    nodeTimings.push_back(
        NodeTiming{nodeLabel(node),
                   std::chrono::duration<double, std::milli>(pipeline.duration(node)).count()});
  }
  hasUpdate = true;
  // Only these outputs feed the 3D preview's live texture, so a change to any other node, such as
  // displacement, leaves the preview untouched.
  for (fw::PipelineNode shown : {fw::PipelineNode::Filled, fw::PipelineNode::Normal,
                                 fw::PipelineNode::Ao, fw::PipelineNode::SpecularMask}) {
    if (contains(recomputed, static_cast<int32_t>(shown))) previewTexturesDirty = true;
  }
  uploadViews();
  return result;
}

void App::uploadViews() {
  const auto start = services.steadyNow();
  const int band = pipeline.params().gutter.edgeBand;
  const std::vector<int32_t>& recomputed = pipeline.recomputed();
  if (maxTextureSize == 0) maxTextureSize = queryMaxTextureSize();
  const int sizeLimit = maxTextureSize;
  std::vector<std::string> tooLarge;
  bool uploaded = false;
  for (int row = 0; row < kViewTabCount; ++row) {
    const int32_t node = static_cast<int32_t>(kViewTabs[row].node);
    const bool isMask = kViewTabs[row].node == fw::PipelineNode::Mask;
    // The expanded gutter view depends on the edge band. If the band changes from 2 to 4, the mask
    // row is uploaded again even though the pipeline did not recompute it.
    const bool bandChanged = isMask && expandGutterView && band != viewEdgeBand;
    if (!contains(recomputed, node) && !refreshAllViews && !bandChanged) continue;
    if (!pipeline.hasOutput(node)) continue;

    const fw::Image* image = &pipeline.output(node);
    fw::Image expanded;
    if (isMask && expandGutterView) {
      // The band is recorded before expanding. If expansion fails, the expanded view is switched
      // off so the raw mask shows without the error repeating.
      viewEdgeBand = band;
      try {
        expanded = fw::expandGutters(*image, band);
        // An empty expansion falls back to the unexpanded mask.
        if (!expanded.pixels.empty()) image = &expanded;
      } catch (const std::exception& e) {
        pushError(std::string("Could not expand the gutter mask: ") + e.what());
        expandGutterView = false;
      }
    }
    // Rows over the GPU limit are skipped and listed instead. For example, with a limit of 8192, a
    // 16384x16384 normal map adds "Normal 16384x16384".
    if (image->width > sizeLimit || image->height > sizeLimit) {
      tooLarge.push_back(std::string(kViewTabs[row].label) + " " + std::to_string(image->width) +
                         "x" + std::to_string(image->height));
      continue;
    }
    fw::Image scratch;
    const fw::Image& rgba = displayImage(*image, opaqueDisplay, scratch);
    ViewTexture& slot = viewTextures[row];
    uploadTexture(slot, rgba);
    // Compared before the slot's size is updated, so a change in the selected tab's size asks the
    // view to refit.
    if (row == selectedTab && (slot.width != rgba.width || slot.height != rgba.height)) {
      fitRequested = true;
    }
    slot.width = rgba.width;
    slot.height = rgba.height;
    uploaded = true;
  }
  // A forced refresh covers exactly one pass.
  refreshAllViews = false;
  // uploadMs changes only when at least one texture was uploaded.
  if (uploaded) uploadMs = millisecondsSince(start, services.steadyNow());
  // Once per source: every regeneration of it would otherwise say it again.
  if (!tooLarge.empty() && oversizeReportedGeneration != sourceGeneration) {
    oversizeReportedGeneration = sourceGeneration;
    pushError("Cannot show these maps: they are larger than this GPU's texture limit of " +
              std::to_string(sizeLimit) + " pixels: " + fyapp::joinStrings(tooLarge, ", "));
  }
}

std::string App::statusText() const {
  if (!hasUpdate) {
    // Before the first recompute only the message shows, for example "No update yet.  |  Preset
    // a.json loaded".
    return statusMessage.empty() ? "No update yet." : "No update yet.  |  " + statusMessage;
  }
  // For example: "Update 12.3 ms (normal 8.1, ao 3.0)  |  Upload 0.45 ms".
  std::string text = piece("Update %.1f ms", updateMs);
  if (!nodeTimings.empty()) {
    std::vector<std::string> entries;
    for (const NodeTiming& timing : nodeTimings) {
      entries.push_back(piece("%s %.1f", timing.label, timing.ms));
    }
    text += " (" + fyapp::joinStrings(entries, ", ") + ")";
  }
  text += piece("  |  Upload %.2f ms", uploadMs);
  if (!statusMessage.empty()) text += "  |  " + statusMessage;
  return text;
}

float App::statusHeight(float wrapWidth) {
  const std::string text = statusText();
  const ImVec2 size = ImGui::CalcTextSize(text.c_str(), text.c_str() + text.size(), false,
                                          std::max(1.0f, wrapWidth));
  // One line of item spacing is added below the wrapped text's height.
  return size.y + ImGui::GetStyle().ItemSpacing.y;
}

bool App::looksLikeUvAtlas() const {
  // The atlas popup needs a pipeline report and is suppressed by the hideAtlasWarning setting.
  if (!pipeline.report() || settings.hideAtlasWarning) return false;
  for (const std::string& warning : pipeline.warnings()) {
    if (fyapp::mentionsUvAtlas(warning)) return true;
  }
  return false;
}

namespace fyapp {

bool mentionsUvAtlas(const std::string& text) {
  // This is a case-sensitive substring test.
  return text.find("UV atlas") != std::string::npos;
}

}  // namespace fyapp
