/*
 * Owns the truck preview's GL side, with Impl holding the programs, textures, vertex arrays and
 * the installed scene. TruckRenderer's methods install scenes, swap textures and rebuild part
 * geometry through Impl. setScene validates the scene, swaps it in, rebuilds vertices and batches,
 * then uploads textures. rebuild runs again after a texture change that touches constant-UV faces.
 * Scene-changing methods make the stored context current first, and the destructor makes it
 * current so that Impl's GL objects are released on it.
 */
#include "preview/truck_renderer.h"

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/gl_functions.h"
#include "preview/depth_attachment_guard.h"
#include "preview/preview_shaders.h"
#include "preview/truck_renderer_impl.h"

namespace {

// The stem names both shader sources; for example, "truck" loads truck.vert and truck.frag.
fw::Program programFor(const char* name) {
  const std::string stem(name);
  return fw::Program(name, previewShaderSource((stem + ".vert").c_str()),
                     previewShaderSource((stem + ".frag").c_str()));
}

fw::Texture whiteTexture() {
  fw::Texture texture(1, 1);
  fw::Image texel(1, 1, 4);
  texel.pixels = {255, 255, 255, 255};
  texture.upload(texel);
  return texture;
}

// With an array buffer bound, GL takes the byte offset into that buffer in the pointer argument.
void enableFloatAttribute(unsigned index, int floats, int stride, std::size_t offset) {
  fw::gl::glEnableVertexAttribArray(index);
  fw::gl::glVertexAttribPointer(index, floats, GL_FLOAT, GL_FALSE, stride,
                                reinterpret_cast<const void*>(offset));
}

// Makes the vertex array and its buffer on first use; returns with both bound.
void bindOrCreateArray(std::uint32_t& array, std::uint32_t& buffer, bool& created) {
  // A zero array name means nothing has been made yet; created tells the caller to set the
  // attribute pointers, which the vertex array then keeps.
  created = array == 0;
  if (created) {
    fw::gl::glGenVertexArrays(1, &array);
    fw::gl::glGenBuffers(1, &buffer);
  }
  fw::gl::glBindVertexArray(array);
  fw::gl::glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

template <typename Vertex>
void fillBuffer(const std::vector<Vertex>& vertices, GLenum usage) {
  // An empty list still allocates one vertex of uninitialised storage, so glBufferData never
  // receives size zero.
  const std::size_t count = vertices.empty() ? 1 : vertices.size();
  fw::gl::glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(Vertex)),
                       vertices.empty() ? nullptr : vertices.data(), usage);
}

}  // namespace

fw::Texture makeStripTexture(const fw::Image& image) {
  // An image without pixels yields a default texture, id 0.
  if (image.pixels.empty()) return fw::Texture();
  fw::Image rgba = fw::toRgba(image);
  // Steps whole RGBA texels; the i + 3 bound stops before a partial texel. Alpha 127 sets RGB to
  // 0, alpha 128 keeps it, and alpha itself is left as is.
  for (std::size_t i = 0; i + 3 < rgba.pixels.size(); i += 4)
    if (rgba.pixels[i + 3] < 128) rgba.pixels[i] = rgba.pixels[i + 1] = rgba.pixels[i + 2] = 0;
  return textureFromImage(rgba, true);
}

TruckRenderer::Impl::Impl(fw::GLContext& glContext)
    : context(&glContext),
      truck(programFor("truck")),
      strip(programFor("strip")),
      white(whiteTexture()) {}

TruckRenderer::Impl::~Impl() {
  using namespace fw::gl;
  // Owned textures and the scene go first, then the raw GL names, all while the context that
  // ~TruckRenderer made current is still current.
  batches.clear();
  stripTextures[0] = fw::Texture();
  stripTextures[1] = fw::Texture();
  partTextures.clear();
  scene = Scene();
  if (depthTexture != 0) glDeleteTextures(1, &depthTexture);
  if (stripBuffer != 0) glDeleteBuffers(1, &stripBuffer);
  if (stripArray != 0) glDeleteVertexArrays(1, &stripArray);
  if (partBuffer != 0) glDeleteBuffers(1, &partBuffer);
  if (partArray != 0) glDeleteVertexArrays(1, &partArray);
}

// One inner list per part in slot order, so partTextures[i][slot] pairs with
// scene.parts[i].textures[slot], the indexing updateTexture relies on.
void TruckRenderer::Impl::uploadTextures() {
  partTextures.clear();
  partTextures.resize(scene.parts.size());
  for (std::size_t i = 0; i < scene.parts.size(); ++i)
    for (const PreviewTexture& texture : scene.parts[i].textures)
      partTextures[i].push_back(makeTexturePair(texture, true));
  stripTextures[0] = makeStripTexture(scene.axleBar.colour);
  stripTextures[1] = makeStripTexture(scene.shock.colour);
}

void TruckRenderer::Impl::dropScene() {
  scene = Scene();
  partTextures.clear();
  stripTextures[0] = fw::Texture();
  stripTextures[1] = fw::Texture();
  batches.clear();
  partVertexCount = 0;
  // Zero bounds are what boundsMin and boundsMax report for an empty renderer.
  boundsMin = {};
  boundsMax = {};
  hasGeometry = false;
}

void TruckRenderer::Impl::uploadPartVertices(const std::vector<TruckVertex>& vertices) {
  bool created = false;
  bindOrCreateArray(partArray, partBuffer, created);
  // Attribute layout is set once per vertex array: locations 0 to 4 are position, uv, normal,
  // flags and colour.
  if (created) {
    constexpr int stride = sizeof(TruckVertex);
    enableFloatAttribute(0, 3, stride, offsetof(TruckVertex, position));
    enableFloatAttribute(1, 2, stride, offsetof(TruckVertex, uv));
    enableFloatAttribute(2, 3, stride, offsetof(TruckVertex, normal));
    enableFloatAttribute(3, 4, stride, offsetof(TruckVertex, flags));
    enableFloatAttribute(4, 3, stride, offsetof(TruckVertex, colour));
  }
  fillBuffer(vertices, GL_STATIC_DRAW);
  // Returns with no vertex array and no array buffer bound.
  fw::gl::glBindVertexArray(0);
  fw::gl::glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void TruckRenderer::Impl::uploadStripVertices(const std::vector<StripVertex>& vertices) {
  bool created = false;
  bindOrCreateArray(stripArray, stripBuffer, created);
  if (created) {
    constexpr int stride = sizeof(StripVertex);
    enableFloatAttribute(0, 3, stride, offsetof(StripVertex, position));
    enableFloatAttribute(1, 2, stride, offsetof(StripVertex, uv));
  }
  // Dynamic usage because strip vertices depend on the eye position (buildStripLists).
  fillBuffer(vertices, GL_DYNAMIC_DRAW);
}

// The :: prefix calls the free ensureDepthTexture; unqualified, the name would find this member
// and recurse.
void TruckRenderer::Impl::ensureDepthTexture(int width, int height) {
  ::ensureDepthTexture(depthTexture, depthWidth, depthHeight, width, height);
}

TruckRenderer::TruckRenderer(fw::GLContext& context) {
  // GL functions must be loaded before Impl is built, because its constructor compiles programs
  // and uploads the white texture.
  fw::loadGlFunctions(context);
  impl_ = std::make_unique<Impl>(context);
}

TruckRenderer::~TruckRenderer() {
  // Made current so that Impl, destroyed after this body, deletes its GL objects on this context.
  if (impl_) impl_->context->makeCurrent();
}

void TruckRenderer::setScene(Scene scene) {
  // Validation runs before any state changes, so a count mismatch throws with the renderer
  // untouched.
  for (std::size_t i = 0; i < scene.parts.size(); ++i) {
    const Part& part = scene.parts[i];
    if (part.textures.size() != part.model.textureNames.size())
      throw std::invalid_argument("TruckRenderer::setScene: part " + std::to_string(i) + " has " +
                                  std::to_string(part.textures.size()) +
                                  " textures for a model that names " +
                                  std::to_string(part.model.textureNames.size()));
  }
  impl_->context->makeCurrent();
  // The old scene is kept aside so that a failed rebuild or upload can restore it.
  Scene previous = std::move(impl_->scene);
  impl_->scene = std::move(scene);
  try {
    rebuild();
    impl_->uploadTextures();
  } catch (...) {
    // Captured before the recovery attempt, so the caller gets the first error even if restoring
    // also throws.
    const std::exception_ptr first = std::current_exception();
    impl_->scene = std::move(previous);
    try {
      rebuild();
      impl_->uploadTextures();
    } catch (...) {
      // If the old scene cannot be rebuilt either, the renderer is emptied rather than left
      // half-built.
      impl_->dropScene();
    }
    std::rethrow_exception(first);
  }
}

void TruckRenderer::rebuild() {
  Impl& im = *impl_;
  // The vertices are uploaded before the batches are installed, so a throwing upload leaves the
  // previous batches and bounds in place.
  TruckGeometry geometry = buildTruckGeometry(im.scene.parts);
  im.uploadPartVertices(geometry.vertices);
  im.batches = std::move(geometry.batches);
  im.partVertexCount = geometry.partVertexCount;
  im.boundsMin = geometry.boundsMin;
  im.boundsMax = geometry.boundsMax;
  im.hasGeometry = geometry.hasGeometry;
}

void TruckRenderer::updateTexture(const std::vector<PartTextureRef>& refs,
                                  const PreviewTexture& texture) {
  Impl& im = *impl_;
  for (const PartTextureRef& ref : refs) {
    // part is unsigned and slot is signed, so slot >= 0 is tested before the unsigned size
    // comparison.
    const bool known =
        ref.part < im.scene.parts.size() && ref.slot >= 0 &&
        static_cast<std::size_t>(ref.slot) < im.scene.parts[ref.part].textures.size();
    if (!known)
      throw std::invalid_argument("TruckRenderer::updateTexture: no texture " +
                                  std::to_string(ref.slot) + " on part " +
                                  std::to_string(ref.part));
  }
  // Every reference is checked above, so a bad one throws before any slot changes.
  im.context->makeCurrent();
  bool flatColourChanged = false;
  for (const PartTextureRef& ref : refs) {
    const auto slot = static_cast<std::size_t>(ref.slot);
    // A pair is made per reference, so a texture named in several refs gets a separate GL copy for
    // each.
    TexturePair pair = makeTexturePair(texture, true);
    Part& part = im.scene.parts[ref.part];
    part.textures[slot] = texture;
    im.partTextures[ref.part][slot] = std::move(pair);
    // Only faces with constant UVs that use this slot force rebuild() to regenerate the part
    // vertices; other texture swaps need no geometry work.
    for (const fy::BinFace& face : part.model.faces)
      if (face.constantUv && face.texture == ref.slot) flatColourChanged = true;
  }
  if (flatColourChanged) rebuild();
}

void TruckRenderer::setStripTexture(bool shock, const PreviewTexture& texture) {
  Impl& im = *impl_;
  im.context->makeCurrent();
  // The GL texture is made before the scene is touched, so a throw here leaves both unchanged.
  fw::Texture made = makeStripTexture(texture.colour);
  (shock ? im.scene.shock : im.scene.axleBar) = texture;
  // Index 1 is the shock and index 0 the axle bar, matching uploadTextures.
  im.stripTextures[shock ? 1 : 0] = std::move(made);
}

Vec3f TruckRenderer::boundsMin() const {
  return impl_->boundsMin;
}

Vec3f TruckRenderer::boundsMax() const {
  return impl_->boundsMax;
}
