/*
 * Renders the 3D model or terrain preview into a caller's render target with OpenGL. setModel,
 * setTerrain and clear switch the renderer between its three modes and replace the GPU vertex
 * buffer, textures and batch lists held in Impl; updateTexture swaps one texture of a loaded
 * model. Each call makes the stored context current before touching GL. render attaches a shared
 * depth texture under a DepthAttachmentGuard, clears, then draws the terrain or the model's
 * opaque, cutout and depth-sorted blended passes.
 */
#include "preview/preview_renderer.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/gl_functions.h"
#include "core/gl_program.h"
#include "core/gl_state.h"
#include "core/gl_texture.h"
#include "preview/depth_attachment_guard.h"
#include "preview/preview_geometry.h"
#include "preview/preview_shaders.h"
#include "preview/preview_textures.h"

namespace {

using namespace fw::gl;

// mode selects what render draws and whether updateTexture is allowed.
constexpr int kModeEmpty = 0;
constexpr int kModeModel = 1;
constexpr int kModeTerrain = 2;

fw::Program buildProgram(const char* name, const char* vertexFile, const char* fragmentFile) {
  return fw::Program(name, previewShaderSource(vertexFile), previewShaderSource(fragmentFile));
}

// A 1 x 1 white RGBA texture, bound wherever a colour or normal texture is absent.
fw::Texture whiteTexture() {
  fw::Image white(1, 1, 4);
  std::fill(white.pixels.begin(), white.pixels.end(), uint8_t{255});
  fw::Texture texture(1, 1);
  texture.upload(white);
  return texture;
}

// The terrain's one intensity: its ambient share plus the rest scaled by the
// sun's height (how far its light travels downwards).
float terrainBakedIntensity(float terrainAmbient, const Vec3f& light) {
  // With ambient 0.9 and a sun at 45 degrees elevation (y about -0.707) this gives 0.9 + 0.1 x
  // 0.707, about 0.971; a sun below the horizon gives just the ambient.
  return terrainAmbient + (1.0f - terrainAmbient) * std::min(std::max(-light[1], 0.0f), 1.0f);
}

struct VertexAttribute {
  GLint floats;
  std::size_t offset;
};

// Attributes 0 to 5 of PreviewVertex: position, uv, normal, flags, colour,
// nrmFactor.
const VertexAttribute kAttributes[] = {{3, 0}, {2, 12}, {3, 20}, {2, 32}, {3, 40}, {1, 52}};

}  // namespace

struct PreviewRenderer::Impl {
  fw::GLContext* context = nullptr;
  fw::Program preview_object;
  fw::Program preview_terrain;
  fw::Texture white;
  int mode = kModeEmpty;
  GLuint vertexArray = 0;
  GLuint vertexBuffer = 0;
  // One depth texture is reused across renders and remade only when the target size changes.
  GLuint depthTexture = 0;
  int depthWidth = 0;
  int depthHeight = 0;
  // Indexed by DrawBatch::textureIndex; its size matches the model's texture names.
  std::vector<TexturePair> textures;
  TexturePair terrainTexture;
  std::vector<DrawBatch> opaque;
  std::vector<DrawBatch> cutout;
  std::vector<DrawBatch> blended;
  // The bounds feed the near and far planes of every frame.
  Vec3f boundsMin{};
  Vec3f boundsMax{};

  // The members are built in declaration order: both programs, then the white texture.
  explicit Impl(fw::GLContext& glContext)
      : context(&glContext),
        preview_object(buildProgram("preview_object", "object.vert", "object.frag")),
        preview_terrain(buildProgram("preview_terrain", "terrain.vert", "terrain.frag")),
        white(whiteTexture()) {}

  void deleteVertices();
  void dropModelContent();
  void uploadVertices(const std::vector<PreviewVertex>& vertices);
  void ensureDepthTexture(int width, int height);
  void drawTerrain(const Mat4f& viewProj, const Vec3f& light, const PreviewLighting& lighting,
                   float strength);
  void drawModel(const Mat4f& viewProj, const Mat4f& view, const Vec3f& eye, const Vec3f& light,
                 const PreviewLighting& lighting, float strength);
  void bindBatchTextures(const DrawBatch& batch, float strength);
  void drawBatch(const DrawBatch& batch, bool cull, float strength);
};

void PreviewRenderer::Impl::deleteVertices() {
  if (vertexBuffer != 0) glDeleteBuffers(1, &vertexBuffer);
  if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
  vertexBuffer = 0;
  vertexArray = 0;
}

// The model's texture pairs and its three batch lists.
void PreviewRenderer::Impl::dropModelContent() {
  textures.clear();
  opaque.clear();
  cutout.clear();
  blended.clear();
}

void PreviewRenderer::Impl::uploadVertices(const std::vector<PreviewVertex>& vertices) {
  // An empty list leaves both names 0, so render binds vertex array 0 with no batches to draw.
  deleteVertices();
  if (vertices.empty()) return;
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  glGenBuffers(1, &vertexBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(PreviewVertex)),
               vertices.data(), GL_STATIC_DRAW);
  for (GLuint index = 0; index < 6; ++index) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, kAttributes[index].floats, GL_FLOAT, GL_FALSE,
                          sizeof(PreviewVertex),
                          reinterpret_cast<const void*>(kAttributes[index].offset));
  }
  // The attribute pointers already record the buffer, so unbinding GL_ARRAY_BUFFER after the
  // vertex array does not change it.
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void PreviewRenderer::Impl::ensureDepthTexture(int width, int height) {
  ::ensureDepthTexture(depthTexture, depthWidth, depthHeight, width, height);
}

void PreviewRenderer::Impl::drawTerrain(const Mat4f& viewProj, const Vec3f& light,
                                        const PreviewLighting& lighting, float strength) {
  fw::Program& p = preview_terrain;
  p.use();
  p.setMat4("uViewProj", viewProj.data());
  p.setVec3("uLight", light[0], light[1], light[2]);
  const float ambient = lighting.terrainAmbient;
  p.setFloat("uBakedI", terrainBakedIntensity(ambient, light) * lighting.kd);
  p.setFloat("uAmbFloor", ambient * lighting.kd);
  // Without a normal map the strength is forced to 0 while the white texture fills the sampler.
  p.setFloat("uNrmStrength", terrainTexture.hasNormal ? strength : 0.0f);
  p.setSampler("uTex", terrainTexture.colour.id != 0 ? terrainTexture.colour : white, 0);
  p.setSampler("uNrm", terrainTexture.hasNormal ? terrainTexture.normal : white, 1);
  glDisable(GL_CULL_FACE);
  // 384 is 64 tiles of two triangles each, the count terrainVertices produces.
  glDrawArrays(GL_TRIANGLES, 0, 384);
}

void PreviewRenderer::Impl::bindBatchTextures(const DrawBatch& batch, float strength) {
  // Indices stay in range because buildFaceGroups maps unknown textures to -1 and setModel checks
  // the texture count.
  const TexturePair* slot = batch.textureIndex >= 0 ? &textures[batch.textureIndex] : nullptr;
  fw::Program& p = preview_object;
  p.setSampler("uTex", slot != nullptr && slot->colour.id != 0 ? slot->colour : white, 0);
  const bool hasNormal = slot != nullptr && slot->hasNormal;
  p.setSampler("uNrm", hasNormal ? slot->normal : white, 1);
  p.setFloat("uNrmStrength", hasNormal ? strength : 0.0f);
}

void PreviewRenderer::Impl::drawBatch(const DrawBatch& batch, bool cull, float strength) {
  if (cull)
    glEnable(GL_CULL_FACE);
  else
    glDisable(GL_CULL_FACE);
  bindBatchTextures(batch, strength);
  glDrawArrays(GL_TRIANGLES, batch.firstVertex, batch.vertexCount);
}

void PreviewRenderer::Impl::drawModel(const Mat4f& viewProj, const Mat4f& view, const Vec3f& eye,
                                      const Vec3f& light, const PreviewLighting& lighting,
                                      float strength) {
  fw::Program& p = preview_object;
  p.use();
  p.setMat4("uViewProj", viewProj.data());
  p.setVec3("uLight", light[0], light[1], light[2]);
  p.setVec3("uEye", eye[0], eye[1], eye[2]);
  p.setFloat("uAmbient", lighting.ambient);
  p.setFloat("uKd", lighting.kd);

  // uMode tells the shader the pass: 0 opaque, 1 cutout, 2 blended. Cutout faces are two-sided, so
  // they are drawn without culling.
  p.setInt("uMode", 0);
  for (const DrawBatch& batch : opaque) drawBatch(batch, !batch.twoSided, strength);
  p.setInt("uMode", 1);
  for (const DrawBatch& batch : cutout) drawBatch(batch, false, strength);
  // The blend and depth-mask changes below are left in place; the guard's destructor restores the
  // depth mask and blend function.
  if (blended.empty()) return;
  // Blended faces back to front, one face per call, without depth writes.
  const std::vector<std::size_t> order = blendedDrawOrder(blended, view);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  p.setInt("uMode", 2);
  for (std::size_t index : order) drawBatch(blended[index], !blended[index].twoSided, strength);
}

PreviewRenderer::PreviewRenderer(fw::GLContext& context) {
  // Functions are loaded before Impl, whose constructor already builds programs and uploads a
  // texture.
  fw::loadGlFunctions(context);
  impl_ = std::make_unique<Impl>(context);
}

PreviewRenderer::~PreviewRenderer() {
  if (!impl_) return;
  Impl& m = *impl_;
  // The context is made current so the deletions below, and those in Impl's members, reach the
  // right context.
  m.context->makeCurrent();
  m.blended.clear();
  m.cutout.clear();
  m.opaque.clear();
  m.terrainTexture.normal = fw::Texture();
  m.terrainTexture.colour = fw::Texture();
  m.textures.clear();
  if (m.depthTexture != 0) glDeleteTextures(1, &m.depthTexture);
  m.depthTexture = 0;
  m.deleteVertices();
  impl_.reset();  // the white texture, then the terrain and the object program
}

void PreviewRenderer::setModel(const fy::BinModel& model, std::vector<PreviewTexture> textures) {
  // A count mismatch throws before anything is changed.
  if (textures.size() != model.textureNames.size())
    throw std::invalid_argument("PreviewRenderer::setModel: " + std::to_string(textures.size()) +
                                " textures for a model that names " +
                                std::to_string(model.textureNames.size()));
  // Face checks and bounds run before any member is touched, so a face error leaves the previous
  // content in place.
  const FaceGroups groups = buildFaceGroups(model, textures.size());
  Vec3f min, max;
  modelBounds(model, min, max);

  Impl& m = *impl_;
  m.context->makeCurrent();
  std::vector<TexturePair> pairs;
  pairs.reserve(textures.size());
  for (const PreviewTexture& texture : textures) pairs.push_back(makeTexturePair(texture, true));

  DrawLists lists = buildDrawLists(groups);
  m.uploadVertices(lists.vertices);
  m.opaque = std::move(lists.opaque);
  m.cutout = std::move(lists.cutout);
  m.blended = std::move(lists.blended);
  m.textures = std::move(pairs);
  // Loading a model drops any terrain texture.
  m.terrainTexture = TexturePair();
  m.boundsMin = min;
  m.boundsMax = max;
  m.mode = kModeModel;
}

void PreviewRenderer::setTerrain(const PreviewTexture& texture) {
  Impl& m = *impl_;
  m.context->makeCurrent();
  TexturePair pair = makeTexturePair(texture, false);
  m.uploadVertices(terrainVertices(texture.rawArt));
  m.terrainTexture = std::move(pair);
  m.dropModelContent();
  m.boundsMin = {0.0f, 0.0f, 0.0f};
  // 256 is the patch's 8 tiles of 32 units.
  m.boundsMax = {256.0f, 0.0f, 256.0f};
  m.mode = kModeTerrain;
}

void PreviewRenderer::updateTexture(int index, const PreviewTexture& texture) {
  Impl& m = *impl_;
  // Only a loaded model has textures to replace; terrain and empty modes always throw.
  if (m.mode != kModeModel || index < 0 || static_cast<std::size_t>(index) >= m.textures.size())
    throw std::invalid_argument("PreviewRenderer::updateTexture: no texture " +
                                std::to_string(index) + " in the loaded model");
  m.context->makeCurrent();
  m.textures[index] = makeTexturePair(texture, true);
}

void PreviewRenderer::clear() {
  Impl& m = *impl_;
  m.context->makeCurrent();
  m.deleteVertices();
  m.dropModelContent();
  m.terrainTexture = TexturePair();
  m.boundsMin = {0.0f, 0.0f, 0.0f};
  m.boundsMax = {0.0f, 0.0f, 0.0f};
  m.mode = kModeEmpty;
}

void PreviewRenderer::render(fw::RenderTarget& target, const OrbitCamera& camera,
                             const PreviewLighting& lighting) {
  const int width = target.colour.width;
  const int height = target.colour.height;
  // A target without area is skipped, which also avoids the infinite aspect of a zero height.
  if (width <= 0 || height <= 0) return;
  Impl& m = *impl_;
  m.context->makeCurrent();
  fw::resetGlState();
  // Unbinding any sampler object from unit 1 lets the normal texture's own parameters apply.
  glBindSampler(1, 0);
  m.ensureDepthTexture(width, height);

  target.bind();
  // The guard is created right after binding so any throw from here on still detaches the depth
  // texture and restores state.
  DepthAttachmentGuard guard(target.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m.depthTexture, 0);
  // attached is set only after the attach call, so the destructor detaches only what was attached.
  guard.attached = true;
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE)
    throw std::runtime_error("PreviewRenderer::render: framebuffer with depth incomplete, status " +
                             std::to_string(status));

  glDepthMask(GL_TRUE);
  glClearColor(0.18039216f, 0.18039216f, 0.2f, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // An empty renderer just leaves the cleared target.
  if (m.mode == kModeEmpty) return;

  const Mat4f view = viewMatrix(camera);
  const Mat4f viewProj =
      previewViewProjection(camera, width, height, m.boundsMin, m.boundsMax, false);
  const Vec3f eye = orbitEye(camera);
  const Vec3f light = lightDirection(lighting.sunAzimuth, lighting.sunElevation);
  // A negative normal strength is clamped to zero.
  const float strength = std::max(0.0f, lighting.normalStrength);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  // The terrain and model share this one vertex array, filled by whichever of setModel or
  // setTerrain ran last.
  glBindVertexArray(m.vertexArray);
  if (m.mode == kModeTerrain)
    m.drawTerrain(viewProj, light, lighting, strength);
  else
    m.drawModel(viewProj, view, eye, light, lighting, strength);
}

Vec3f PreviewRenderer::boundsMin() const {
  return impl_->boundsMin;
}
Vec3f PreviewRenderer::boundsMax() const {
  return impl_->boundsMax;
}
