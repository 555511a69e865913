/*
 * Builds, draws and frees the single full-screen quad. Its vertex array records the attribute
 * layout once, so draw() only binds it and issues six vertices.
 */
#include "core/gl_quad.h"

#include <utility>

#include "core/gl_functions.h"

namespace fw {

namespace {

constexpr int kFloatsPerVertex = 5;
// Five floats per vertex, x y z then u v. Both triangles wind counter-clockwise and share the
// lower-left and upper-right corners.
const float kVertices[6 * kFloatsPerVertex] = {
    -1, -1, 0, 0, 0,  //
    1,  -1, 0, 1, 0,  //
    1,  1,  0, 1, 1,  //
    -1, -1, 0, 0, 0,  //
    1,  1,  0, 1, 1,  //
    -1, 1,  0, 0, 1,  //
};

void release(uint32_t& vao, uint32_t& vbo) {
  if (vbo != 0) gl::glDeleteBuffers(1, &vbo);
  if (vao != 0) gl::glDeleteVertexArrays(1, &vao);
  vao = vbo = 0;
}

}  // namespace

FullscreenQuad::FullscreenQuad() {
  gl::glGenVertexArrays(1, &vao);
  gl::glBindVertexArray(vao);
  gl::glGenBuffers(1, &vbo);
  gl::glBindBuffer(GL_ARRAY_BUFFER, vbo);
  gl::glBufferData(GL_ARRAY_BUFFER, sizeof kVertices, kVertices, GL_STATIC_DRAW);
  const GLsizei stride = kFloatsPerVertex * sizeof(float);
  gl::glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  // The uv pair starts three floats, or 12 bytes, into each 20-byte vertex.
  gl::glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(3 * sizeof(float)));
  gl::glEnableVertexAttribArray(0);
  gl::glEnableVertexAttribArray(1);
  // Unbound so that later vertex-array state changes cannot alter the quad's array.
  gl::glBindVertexArray(0);
}

FullscreenQuad::FullscreenQuad(FullscreenQuad&& other) noexcept
    : vao(std::exchange(other.vao, 0)), vbo(std::exchange(other.vbo, 0)) {}

FullscreenQuad& FullscreenQuad::operator=(FullscreenQuad&& other) noexcept {
  if (this != &other) {
    release(vao, vbo);
    vao = std::exchange(other.vao, 0);
    vbo = std::exchange(other.vbo, 0);
  }
  return *this;
}

FullscreenQuad::~FullscreenQuad() {
  release(vao, vbo);
}

void FullscreenQuad::draw() {
  gl::glBindVertexArray(vao);
  gl::glDrawArrays(GL_TRIANGLES, 0, 6);
  gl::glBindVertexArray(0);
}

}  // namespace fw
