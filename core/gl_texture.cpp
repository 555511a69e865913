/*
 * Wraps one GL texture object. The constructor checks the size against the GPU limit, then
 * allocates RGBA8 storage with nearest filtering and edge clamping. Moves hand the name over and
 * zero the source, and the destructor deletes any nonzero name. upload fills the texture row by
 * row from an Image, spreading grey rows to RGBA through spreadGreyRow and writing each image row
 * into the mirrored texture row.
 */
#include "core/gl_texture.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/gl_functions.h"
#include "core/size_text.h"

namespace fw {

namespace {

// One row of a grey (1 channel) or grey and alpha (2) image as RGBA, as
// toRgba makes it.
void spreadGreyRow(const uint8_t* in, size_t texels, int32_t channels, uint8_t* out) {
  // For channels 1 or 2: grey 40 becomes (40, 40, 40, 255), and grey and alpha (40, 200) becomes
  // (40, 40, 40, 200).
  for (size_t x = 0; x < texels; ++x) {
    const uint8_t g = in[x * static_cast<size_t>(channels)];
    uint8_t* o = out + x * 4;
    o[0] = o[1] = o[2] = g;
    o[3] = channels == 2 ? in[x * 2 + 1] : 255;
  }
}

}  // namespace

Texture::Texture(int32_t w, int32_t h) {
  if (w < 1 || h < 1) throw std::invalid_argument("invalid texture size " + sizeText(w, h));
  GLint limit = 0;
  gl::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  // Both checks come before glGenTextures, so a throw leaves no texture name allocated.
  if (limit < w || limit < h)
    throw std::invalid_argument("texture " + sizeText(w, h) + " exceeds this GPU's limit of " +
                                std::to_string(limit) + " pixels per side");
  GLuint name = 0;
  gl::glGenTextures(1, &name);
  id = name;
  width = w;
  height = h;
  gl::glBindTexture(GL_TEXTURE_2D, id);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

Texture::Texture(Texture&& other) noexcept
    : id(std::exchange(other.id, 0)),
      width(std::exchange(other.width, 0)),
      height(std::exchange(other.height, 0)) {}

Texture& Texture::operator=(Texture&& other) noexcept {
  if (this != &other) {
    // The held name is deleted before the other's is taken, and the self check keeps a self-move
    // from deleting the name it would keep.
    if (id != 0) gl::glDeleteTextures(1, &id);
    id = std::exchange(other.id, 0);
    width = std::exchange(other.width, 0);
    height = std::exchange(other.height, 0);
  }
  return *this;
}

Texture::~Texture() {
  if (id != 0) gl::glDeleteTextures(1, &id);
}

void Texture::upload(const Image& image) {
  image.validate("Texture::upload");
  if (image.width != width || image.height != height)
    throw std::invalid_argument("cannot upload a " + sizeText(image.width, image.height) +
                                " image into a " + sizeText(width, height) + " texture");
  gl::glBindTexture(GL_TEXTURE_2D, id);
  gl::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  // Alignment 1 lets rows of any byte length through, such as a 3-texel RGB row of 9 bytes that
  // 4-byte alignment would misread.
  gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl::glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  gl::glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  // RGB and RGBA go up as they are, one row at a time into its reversed
  // place (GL fills a missing alpha with 255); grey is spread to RGBA one
  // row at a time on the way.
  const size_t texelsPerRow = static_cast<size_t>(width);
  const size_t rowBytes = texelsPerRow * static_cast<size_t>(image.channels);
  std::vector<uint8_t> spread;
  // A single RGBA row buffer, allocated once and reused for every grey row.
  if (image.channels < 3) spread.resize(texelsPerRow * 4);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = image.pixels.data() + static_cast<size_t>(y) * rowBytes;
    GLenum format = image.channels == 4 ? GL_RGBA : GL_RGB;
    if (image.channels < 3) {
      spreadGreyRow(row, texelsPerRow, image.channels, spread.data());
      row = spread.data();
      format = GL_RGBA;
    }
    // Image row y goes to texture row height - 1 - y, so with height 4, row 0 lands in texture row
    // 3.
    gl::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, height - 1 - y, width, 1, format, GL_UNSIGNED_BYTE,
                        row);
  }
}

}  // namespace fw
