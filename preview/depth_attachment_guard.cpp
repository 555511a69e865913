#include "preview/depth_attachment_guard.h"

#include "core/gl_functions.h"
#include "core/gl_state.h"

DepthAttachmentGuard::~DepthAttachmentGuard() {
  using namespace fw::gl;
  if (attached) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  fw::resetGlState();
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glCullFace(GL_BACK);
  glBlendFunc(GL_ONE, GL_ZERO);
  glFrontFace(GL_CCW);
  glUseProgram(0);
  glBindVertexArray(0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
}
