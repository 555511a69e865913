/*
 * Implements the depth-attachment scope guard's teardown and the reuse-or-recreate step for the
 * depth texture. The preview renderer calls ensureDepthTexture before attaching that texture to
 * its render target, and the guard's destructor undoes the attachment when the render scope ends.
 */
#include "preview/depth_attachment_guard.h"

#include "core/gl_functions.h"
#include "core/gl_state.h"

DepthAttachmentGuard::~DepthAttachmentGuard() {
  using namespace fw::gl;
  if (attached) {
    // Binds the guard's own framebuffer first, so the detach applies to it and not to whatever
    // framebuffer happens to be bound at scope exit.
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

void ensureDepthTexture(uint32_t& texture, int& textureWidth, int& textureHeight, int width,
                        int height) {
  using namespace fw::gl;
  if (texture != 0 && textureWidth == width && textureHeight == height) return;
  if (texture != 0) glDeleteTextures(1, &texture);
  texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A null data pointer only allocates storage; the contents are never read before render clears
  // the depth buffer.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_INT, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  textureWidth = width;
  textureHeight = height;
}
