/*
 * Puts the current GL context back to the fixed state the header lists, using one independent call
 * per setting.
 */
#include "core/gl_state.h"

#include "core/gl_functions.h"

namespace fw {

void resetGlState() {
  gl::glDisable(GL_SCISSOR_TEST);
  gl::glDisable(GL_CULL_FACE);
  gl::glDisable(GL_BLEND);
  gl::glDisable(GL_DEPTH_TEST);
  gl::glDisable(GL_STENCIL_TEST);
  gl::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl::glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // With a pixel buffer bound, later pixel transfers would read their pointers as offsets into
  // that buffer, so both targets are cleared.
  gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  gl::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  gl::glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  gl::glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  gl::glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  gl::glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  gl::glDisable(GL_RASTERIZER_DISCARD);
  gl::glDisable(GL_COLOR_LOGIC_OP);
  gl::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  gl::glActiveTexture(GL_TEXTURE0);
  gl::glBindSampler(0, 0);
}

}  // namespace fw
