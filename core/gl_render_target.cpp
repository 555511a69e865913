/*
 * Creates a framebuffer around a freshly made colour texture, binds it for drawing, and reads its
 * pixels back into an Image. The framebuffer name is stored only after the completeness check
 * passes, so a throwing constructor leaves no framebuffer behind.
 */
#include "core/gl_render_target.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "core/gl_functions.h"
#include "core/size_text.h"

namespace fw {

RenderTarget::RenderTarget(int32_t width, int32_t height) : colour(width, height) {
  GLuint name = 0;
  gl::glGenFramebuffers(1, &name);
  gl::glBindFramebuffer(GL_FRAMEBUFFER, name);
  gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour.id, 0);
  const GLenum status = gl::glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Unbound before the status is acted on, so no binding is left on a name that may be deleted
  // next.
  gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    gl::glDeleteFramebuffers(1, &name);
    throw std::runtime_error("framebuffer " + sizeText(width, height) + " incomplete, status " +
                             std::to_string(status));
  }
  framebuffer = name;
}

RenderTarget::RenderTarget(RenderTarget&& other) noexcept
    : colour(std::move(other.colour)), framebuffer(std::exchange(other.framebuffer, 0)) {}

RenderTarget& RenderTarget::operator=(RenderTarget&& other) noexcept {
  if (this != &other) {
    if (framebuffer != 0) gl::glDeleteFramebuffers(1, &framebuffer);
    framebuffer = std::exchange(other.framebuffer, 0);
    colour = std::move(other.colour);
  }
  return *this;
}

RenderTarget::~RenderTarget() {
  if (framebuffer != 0) gl::glDeleteFramebuffers(1, &framebuffer);
}

void RenderTarget::bind() {
  gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl::glViewport(0, 0, colour.width, colour.height);
}

Image RenderTarget::readBack() {
  const int32_t width = colour.width;
  const int32_t height = colour.height;
  // Every byte is read back, so the buffer is not zeroed first.
  Image image = Image::unfilled(width, height, 4);
  gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  // With no pack buffer bound, glReadPixels writes to client memory. Alignment 1 and zero row
  // length and skips pack the rows tightly at width * 4 bytes each, so a width of 3 gives 12-byte
  // rows.
  gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl::glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  gl::glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  gl::glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL returns the bottom row first.
  reverseRows(image);
  return image;
}

}  // namespace fw
