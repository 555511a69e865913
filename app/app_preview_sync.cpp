// Keeps the two 3D renderers in step with what is open and edited. A scene
// change (model, truck or terrain opened or closed, the view mode switched,
// lists reloaded) pushes the whole scene again; a regeneration only pushes
// the live texture into the slots whose texture is the one being edited. The
// live texture is what the game would load: the edited source in its engine
// form, with the generated normal map packed as the game's "_N" texture.

#include <stdexcept>

#include "app/app.h"
#include "core/normal_packing.h"
#include "game/engine_texture.h"
#include "game/texture_list_text.h"

namespace {

// The user's own map when there is one, else the generated one.
std::optional<fw::Image> overrideOr(std::optional<fw::Image> generated, const fw::Image* own) {
  if (own != nullptr) return *own;
  return generated;
}

std::optional<fw::Image> pipelineOutput(const fw::Pipeline& pipeline, fw::PipelineNode node) {
  if (!pipeline.hasOutput(node)) return std::nullopt;
  return pipeline.output(node);
}

// The slot of an upper-cased texture name of the open truck. A part names
// only keys the open installed, so a miss is a fault of this program.
const TextureSlot& truckSlot(const std::map<std::string, TextureSlot>& slots,
                             const std::string& key) {
  const auto found = slots.find(key);
  if (found == slots.end()) {
    throw std::logic_error("the open truck has no texture slot for " + key);
  }
  return found->second;
}

// pickLiveTexture: the live texture for the slot of the edited texture, else
// the slot's own preview.
PreviewTexture pickLiveTexture(const std::optional<PreviewTexture>& live,
                               const std::string& editedKey, const TextureSlot& slot) {
  return live && fy::sameTextureStem(editedKey, slot.name) ? *live : slot.preview;
}

}  // namespace

void App::syncPreview() {
  if (!previewRenderer) return;
  try {
    if (sceneDirty) {
      sceneDirty = false;
      previewTexturesDirty = false;
      try {
        rebuildPreviewScene();
      } catch (const std::exception&) {
        if (truckMode) {
          if (truckStatus.empty()) truckStatus = "the truck scene could not be built";
        } else {
          previewRenderer->clear();
          model.reset();
          textureSlots.clear();
          modelCycleFrames.clear();
          modelName.clear();
          modelFilePath.clear();
          textureEntriesDirty = true;
        }
        throw;
      }
    } else if (previewTexturesDirty) {
      previewTexturesDirty = false;
      if (sourceImage.pixels.empty()) return;
      const PreviewTexture live = livePreviewMaps();
      if (truckMode) {
        if (!truckOpen || !truckStatus.empty()) return;
        std::vector<PartTextureRef> refs;
        for (std::size_t i = 0; i < truckParts.size(); ++i) {
          const std::vector<std::string>& keys = truckParts[i].textureKeys;
          for (std::size_t j = 0; j < keys.size(); ++j) {
            if (fy::sameTextureStem(currentTextureKey, truckSlot(truckTextures, keys[j]).name)) {
              refs.push_back(PartTextureRef{i, static_cast<int>(j)});
            }
          }
        }
        if (!refs.empty()) truckRenderer->updateTexture(refs, live);
        if (fy::sameTextureStem(currentTextureKey, shockSlot.name)) {
          truckRenderer->setStripTexture(true, live);
        }
        if (fy::sameTextureStem(currentTextureKey, axleBarSlot.name)) {
          truckRenderer->setStripTexture(false, live);
        }
      } else if (terrainMode) {
        previewRenderer->setTerrain(live);
      } else if (model) {
        for (std::size_t i = 0; i < textureSlots.size(); ++i) {
          if (fy::sameTextureStem(currentTextureKey, textureSlots[i].name)) {
            previewRenderer->updateTexture(static_cast<int>(i), live);
          }
        }
      }
    }
  } catch (const std::exception& e) {
    pushError(std::string("3D preview: ") + e.what());
  }
}

void App::rebuildPreviewScene() {
  const bool hasSource = !sourceImage.pixels.empty();
  if (truckMode) {
    buildTruckScene();
  } else if (terrainMode) {
    previewRenderer->setTerrain(hasSource ? livePreviewMaps() : PreviewTexture{});
  } else if (model) {
    std::optional<PreviewTexture> live;
    if (hasSource) live = livePreviewMaps();
    std::vector<PreviewTexture> textures;
    textures.reserve(textureSlots.size());
    for (const TextureSlot& slot : textureSlots) {
      textures.push_back(pickLiveTexture(live, currentTextureKey, slot));
    }
    previewRenderer->setModel(*model, std::move(textures));
  } else {
    previewRenderer->clear();
  }
  if (reframeRequested) {
    frameCamera();
    reframeRequested = false;
  }
}

void App::buildTruckScene() {
  truckStatus.clear();
  TruckRenderer::Scene scene;
  if (truckOpen) {
    std::optional<PreviewTexture> live;
    if (!sourceImage.pixels.empty()) live = livePreviewMaps();
    for (const OpenTruckPart& part : truckParts) {
      TruckRenderer::Part placed;
      placed.model = part.model;
      placed.transform = part.transform;
      placed.reflective = part.body;
      for (const std::string& key : part.textureKeys) {
        placed.textures.push_back(
            pickLiveTexture(live, currentTextureKey, truckSlot(truckTextures, key)));
      }
      scene.parts.push_back(std::move(placed));
    }
    scene.strips = truckStrips;
    scene.shock = pickLiveTexture(live, currentTextureKey, shockSlot);
    scene.axleBar = pickLiveTexture(live, currentTextureKey, axleBarSlot);
  }
  try {
    truckRenderer->setScene(std::move(scene));
  } catch (const std::exception& e) {
    truckStatus = e.what();
  }
}

PreviewTexture App::livePreviewMaps() {
  if (!engineViewCache) engineViewCache = fy::engineViewOfEdit(sourceImage, sourceIsRaw);
  fyapp::LiveNormalInputs inputs;
  inputs.normal = pipelineOutput(pipeline, fw::PipelineNode::Normal);
  inputs.ao = overrideOr(pipelineOutput(pipeline, fw::PipelineNode::Ao), bakedAoForCurrent());
  inputs.specularMask = pipelineOutput(pipeline, fw::PipelineNode::SpecularMask);
  inputs.useMaskAlpha = useMaskAlpha;
  return fyapp::packLiveNormal(*engineViewCache, inputs);
}

void App::frameCamera() {
  if (truckMode) {
    if (truckRenderer)
      camera = fitCameraToBounds(truckRenderer->boundsMin(), truckRenderer->boundsMax());
  } else if (previewRenderer) {
    camera = fitCameraToBounds(previewRenderer->boundsMin(), previewRenderer->boundsMax());
  }
}

namespace fyapp {

PreviewTexture packLiveNormal(const PreviewTexture& engineView, const LiveNormalInputs& inputs) {
  PreviewTexture result;
  result.colour = engineView.colour;
  result.sizeClass = engineView.sizeClass;
  result.rawArt = engineView.rawArt;
  if (!inputs.normal) return result;
  const fw::Image& normal = *inputs.normal;
  normal.validate("packLiveNormal normal");
  const std::optional<fw::Image>& mask = inputs.specularMask;
  const bool maskFits = inputs.useMaskAlpha && mask && !mask->pixels.empty() &&
                        mask->width == normal.width && mask->height == normal.height;
  const fw::Image packed = fw::packHexrallyNormal(normal, maskFits ? &*mask : nullptr);
  const std::optional<fw::Image> combined = fy::combineSidecars(packed, inputs.ao);
  result.normal = fy::engineResample(*combined, false);
  return result;
}

}  // namespace fyapp
