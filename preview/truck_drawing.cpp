/*
 * Draws a truck scene into a render target. render attaches a depth texture and clears colour and
 * depth. When there is geometry it calls drawScene, which computes one PartView per part, sets
 * per-frame state and uniforms, and draws the optional ground square, then the strip lists with
 * their own program, then the batches. The part batches and the ground all read the one part
 * vertex array, with the ground's six vertices after the part vertices. drawTruckBatch sets every
 * per-batch uniform before each draw, so no batch inherits another's material, samplers or
 * culling.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/gl_functions.h"
#include "core/gl_state.h"
#include "preview/depth_attachment_guard.h"
#include "preview/truck_material_params.h"
#include "preview/truck_part_frame.h"
#include "preview/truck_renderer.h"
#include "preview/truck_renderer_impl.h"
#include "preview/truck_strips.h"

namespace {

constexpr float kSunSpecular = 0.6f;
constexpr float kNormalSpecular = 0.1f;
constexpr float kClearGrey = 0.18039216f;  // 46 / 255
constexpr float kClearBlue = 0.2f;         // 51 / 255

// What every part needs once per frame: the unit direction from its origin
// to the eye (zero when the eye sits on the origin) and the eye in its frame.
struct PartView {
  Vec3f viewDir{};
  Vec3f eyeInPart{};
};

PartView partView(const TruckRenderer::Part& part, const Vec3f& eye) {
  const TruckPartFrame frame = truckPartFrame(part.transform);
  PartView view;
  const Vec3f d{eye[0] - frame.origin[0], eye[1] - frame.origin[1], eye[2] - frame.origin[2]};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Within 1/256 of the origin the direction is left at zero instead of dividing by a near-zero
  // length.
  if (length > 1.0f / 256.0f) view.viewDir = {d[0] / length, d[1] / length, d[2] / length};
  view.eyeInPart = toPartFrame(frame, eye);
  return view;
}

void setVec3(fw::Program& program, const char* name, const Vec3f& v) {
  program.setVec3(name, v[0], v[1], v[2]);
}

void setMaterialUniforms(fw::Program& p, const MaterialParams& m) {
  p.setFloat("uAlphaRef", m.alphaRef);
  setVec3(p, "uTint", m.tint);
  p.setFloat("uBaseAlpha", m.baseAlpha);
  p.setFloat("uEmissive", m.emissive);
  p.setFloat("uTranslucency", m.translucency);
  p.setFloat("uFresnelBias", m.fresnelBias);
  p.setFloat("uFresnelStrength", m.fresnelStrength);
}

// Modes 0 and 3 draw both sides, and mode 3 faces were already filtered on the CPU. Modes 1 and 2
// cull the same GL_BACK side but flip which winding counts as front.
void setCulling(int cullMode) {
  using namespace fw::gl;
  if (cullMode == 1 || cullMode == 2) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(cullMode == 1 ? GL_CCW : GL_CW);
  } else {
    glDisable(GL_CULL_FACE);
  }
}

void setFrameUniforms(fw::Program& p, const Mat4f& viewProj, const Vec3f& light, const Vec3f& eye,
                      const TruckLighting& lighting) {
  // The truck program stays current afterwards for drawGround and drawBatches; drawStrips switches
  // away from it and back.
  p.use();
  p.setMat4("uViewProj", viewProj.data());
  setVec3(p, "uLight", light);
  setVec3(p, "uEye", eye);
  p.setFloat("uAmbient", lighting.ambient);
  p.setFloat("uKd", lighting.kd);
  p.setFloat("uSunSpecular", kSunSpecular);
  p.setFloat("uNormalSpecular", kNormalSpecular);
  p.setVec3("uEnvSky", 160.0f / 255.0f, 192.0f / 255.0f, 232.0f / 255.0f);
  p.setVec3("uEnvGround", 90.0f / 255.0f, 88.0f / 255.0f, 80.0f / 255.0f);
}

}  // namespace

// The settings of one frame: the light, one view per part and the
// normal-map strength (never negative).
struct TruckRenderer::Impl::Frame {
  const TruckLighting& lighting;
  std::vector<PartView> parts;
  float strength = 0.0f;
};

void TruckRenderer::Impl::drawTruckBatch(const Frame& frame, const TruckBatch& batch) {
  // frame.parts is indexed by part, so it must hold one view per scene part, as drawScene builds
  // it.
  const PartView& view = frame.parts[batch.part];
  if (batchHiddenByPlane(batch, view.eyeInPart)) return;
  // A textureIndex of -1 gives no slot, and both samplers then fall back to the white texture.
  const TexturePair* slot =
      batch.textureIndex >= 0
          ? &partTextures[batch.part][static_cast<std::size_t>(batch.textureIndex)]
          : nullptr;
  const bool hasColour = slot != nullptr && slot->colour.id != 0;
  const bool hasNormal = slot != nullptr && slot->hasNormal;
  // A normal map turns the material path on even for a face without a material block.
  const bool material = hasNormal || batch.hasMaterial;
  const bool reflective = scene.parts[batch.part].reflective;

  fw::Program& p = truck;
  setVec3(p, "uViewDir", view.viewDir);
  p.setInt("uMaterial", material ? 1 : 0);
  p.setFloat("uSpecPower", material ? specPowerFor(batch, hasNormal) : 0.0f);
  p.setFloat("uReflectivity", reflectivityFor(batch, reflective, frame.lighting.reflections));
  p.setFloat("uNrmStrength", hasNormal ? frame.strength : 0.0f);
  p.setInt("uCutout", batch.cutout ? 1 : 0);
  setMaterialUniforms(p, materialParams(batch));
  p.setInt("uFlat", batch.drawClass == 4 ? 1 : 0);
  setVec3(p, "uFlatColour", batch.flatColour);
  p.setFloat("uObjAlpha", batch.drawClass == 4 ? batch.flatAlpha : 1.0f);
  p.setSampler("uTex", hasColour ? slot->colour : white, 0);
  p.setSampler("uNrm", hasNormal ? slot->normal : white, 1);
  setCulling(batch.cullMode);
  fw::gl::glDrawArrays(GL_TRIANGLES, batch.firstVertex, batch.vertexCount);
}

void TruckRenderer::Impl::drawBlended(const Frame& frame, const TruckBatch& batch) {
  using namespace fw::gl;
  // Additive batches add source times alpha; the others use ordinary alpha blending. Depth writes
  // are off so a blended face does not hide later ones, while the depth test still hides it behind
  // opaque surfaces. Writes are turned back on for the next opaque draw.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, batch.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  drawTruckBatch(frame, batch);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

// Draws a flat grey square with every material effect zeroed and culling off, so it shows from
// both sides.
void TruckRenderer::Impl::drawGround() {
  fw::Program& p = truck;
  setVec3(p, "uViewDir", {0.0f, 0.0f, 0.0f});
  p.setInt("uMaterial", 0);
  p.setFloat("uSpecPower", 0.0f);
  p.setFloat("uReflectivity", 0.0f);
  p.setFloat("uNrmStrength", 0.0f);
  p.setInt("uCutout", 0);
  setMaterialUniforms(p, MaterialParams());
  p.setInt("uFlat", 1);
  p.setVec3("uFlatColour", 0.30f, 0.31f, 0.33f);
  p.setFloat("uObjAlpha", 1.0f);
  p.setSampler("uTex", white, 0);
  p.setSampler("uNrm", white, 1);
  fw::gl::glDisable(GL_CULL_FACE);
  // The ground's six vertices follow the part vertices in the same buffer.
  fw::gl::glDrawArrays(GL_TRIANGLES, partVertexCount, 6);
}

void TruckRenderer::Impl::drawStripList(const std::vector<StripVertex>& list,
                                        const fw::Texture& texture) {
  if (list.empty()) return;
  strip.setSampler("uTex", texture.id != 0 ? texture : white, 0);
  // Each list is uploaded on its own just before its draw, so drawing starts at vertex 0.
  uploadStripVertices(list);
  fw::gl::glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(list.size()));
}

void TruckRenderer::Impl::drawStrips(const Frame& frame, const Mat4f& viewProj, const Vec3f& eye) {
  // The lists depend on the eye, so they are rebuilt every frame.
  const StripLists lists = buildStripLists(scene.strips, eye);
  fw::gl::glDisable(GL_CULL_FACE);
  strip.use();
  strip.setMat4("uViewProj", viewProj.data());
  strip.setFloat("uAmbient", frame.lighting.stripAmbient);
  drawStripList(lists.axleBars, stripTextures[0]);
  drawStripList(lists.shocks, stripTextures[1]);
  // drawBatches follows and needs the truck program and the part vertex array bound again.
  truck.use();
  fw::gl::glBindVertexArray(partArray);
}

// Opaque and cutout batches at once; blended ones where they stand or, for
// class 2 (and every blended class under deferAllBlended), after all others.
void TruckRenderer::Impl::drawBatches(const Frame& frame) {
  // Pointers into batches stay valid because the vector is not changed while drawing; deferred
  // batches keep their relative order.
  std::vector<const TruckBatch*> deferred;
  for (const TruckBatch& batch : batches) {
    if (batch.drawClass == 0 || batch.drawClass == 1)
      drawTruckBatch(frame, batch);
    else if (batch.drawClass == 2 || frame.lighting.deferAllBlended)
      deferred.push_back(&batch);
    else
      drawBlended(frame, batch);
  }
  for (const TruckBatch* batch : deferred) drawBlended(frame, *batch);
}

void TruckRenderer::Impl::drawScene(const Mat4f& viewProj, const Vec3f& eye,
                                    const TruckLighting& lighting, bool groundPlane) {
  using namespace fw::gl;
  const Vec3f light = lightDirection(lighting.sunAzimuth, lighting.sunElevation);
  // A negative normal strength is clamped, for example -0.5 becomes 0.
  Frame frame{lighting, {}, std::max(0.0f, lighting.normalStrength)};
  frame.parts.reserve(scene.parts.size());
  for (const Part& part : scene.parts) frame.parts.push_back(partView(part, eye));

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  setFrameUniforms(truck, viewProj, light, eye, lighting);
  glBindVertexArray(partArray);
  // The ground and strips come before the batches so that blended faces blend over them.
  if (groundPlane) drawGround();
  if (!scene.strips.empty()) drawStrips(frame, viewProj, eye);
  drawBatches(frame);
}

void TruckRenderer::render(fw::RenderTarget& target, const OrbitCamera& camera,
                           const TruckLighting& lighting, bool groundPlane) {
  using namespace fw::gl;
  const int width = target.colour.width;
  const int height = target.colour.height;
  // A target without area returns before the context is made current, so no GL call is made.
  if (width <= 0 || height <= 0) return;
  Impl& im = *impl_;
  im.context->makeCurrent();
  fw::resetGlState();
  // Unit 1 carries the normal map; unbinding its sampler object lets the texture's own filtering
  // apply.
  glBindSampler(1, 0);
  im.ensureDepthTexture(width, height);
  target.bind();
  DepthAttachmentGuard guard(target.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, im.depthTexture, 0);
  // Set only once the depth texture is attached, for the guard to act on when render leaves,
  // including through the throw below.
  guard.attached = true;
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE)
    throw std::runtime_error("TruckRenderer::render: framebuffer with depth incomplete, status " +
                             std::to_string(status));
  // glClear only clears depth while depth writes are on.
  glDepthMask(GL_TRUE);
  glClearColor(kClearGrey, kClearGrey, kClearBlue, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // An empty scene still leaves a cleared target.
  if (!im.hasGeometry) return;

  const Mat4f viewProj =
      previewViewProjection(camera, width, height, im.boundsMin, im.boundsMax, groundPlane);
  im.drawScene(viewProj, orbitEye(camera), lighting, groundPlane);
}
