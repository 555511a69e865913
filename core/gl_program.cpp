/*
 * Compiles and links GLSL programs through the gl:: table and wraps each in a Program that owns
 * its GL name and a map from active uniform names to location and type. Construction compiles both
 * stages, links with fixed attribute slots, records the uniforms and sets the two matrices to the
 * identity. Each setter then looks its uniform up in that map, checks the type and makes the
 * program current before writing, so callers need no prior use(). Each failure path deletes the GL
 * objects made so far before rethrowing. A context with the table loaded must be current
 * throughout.
 */
#include "core/gl_program.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/gl_functions.h"

namespace fw {

namespace {

// Reads a shader or program log through the matching query pair. The buffer holds at least one
// char, so data() is valid when GL reports length 0, and the written count is clamped into the
// buffer, so an empty log gives an empty string.
template <typename GetLength, typename GetLog>
std::string infoLog(GLuint object, GetLength getLength, GetLog getLog) {
  GLint length = 0;
  getLength(object, GL_INFO_LOG_LENGTH, &length);
  std::vector<GLchar> buffer(static_cast<size_t>(std::max(length, 1)), '\0');
  GLsizei written = 0;
  getLog(object, static_cast<GLsizei>(buffer.size()), &written, buffer.data());
  written = std::clamp<GLsizei>(written, 0, static_cast<GLsizei>(buffer.size()));
  return std::string(buffer.data(), static_cast<size_t>(written));
}

// Column-major 4x4 identity, with ones at indices 0, 5, 10 and 15.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

uint32_t compileShader(uint32_t stage, const std::string& fileName, const char* source) {
  if (source == nullptr) throw std::runtime_error("no shader source for " + fileName);
  const GLuint shader = gl::glCreateShader(stage);
  gl::glShaderSource(shader, 1, &source, nullptr);
  gl::glCompileShader(shader);
  GLint status = GL_FALSE;
  gl::glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status != GL_TRUE) {
    const std::string log = infoLog(shader, gl::glGetShaderiv, gl::glGetShaderInfoLog);
    // Deleted before throwing, because the caller never receives this shader's name.
    gl::glDeleteShader(shader);
    throw std::runtime_error("failed to compile " + fileName + ":\n" + log);
  }
  return shader;
}

std::string glTypeName(uint32_t type) {
  switch (type) {
    case GL_INT:
      return "int";
    case GL_FLOAT:
      return "float";
    case GL_FLOAT_VEC3:
      return "vec3";
    case GL_BOOL:
      return "bool";
    case GL_FLOAT_MAT4:
      return "mat4";
    case GL_SAMPLER_2D:
      return "sampler2D";
    default:
      return "GL type " + std::to_string(type);
  }
}

Program::Program(const char* programName, const char* vertexSource, const char* fragmentSource)
    : name(programName != nullptr ? programName : "(unnamed)") {
  const GLuint vertex = compileShader(GL_VERTEX_SHADER, name + ".vert", vertexSource);
  GLuint fragment = 0;
  try {
    fragment = compileShader(GL_FRAGMENT_SHADER, name + ".frag", fragmentSource);
  } catch (...) {
    // The vertex stage already exists, so a failing fragment stage must release it here.
    gl::glDeleteShader(vertex);
    throw;
  }
  id = gl::glCreateProgram();
  gl::glAttachShader(id, vertex);
  gl::glAttachShader(id, fragment);
  // Attribute slots take effect only at link time, so they are bound before glLinkProgram; they
  // match FullscreenQuad's attributes 0 and 1.
  gl::glBindAttribLocation(id, 0, "position");
  gl::glBindAttribLocation(id, 1, "uv");
  gl::glLinkProgram(id);
  // Attached shaders are only flagged for deletion, so the linked program keeps working and GL
  // frees them together with it.
  gl::glDeleteShader(vertex);
  gl::glDeleteShader(fragment);
  GLint status = GL_FALSE;
  gl::glGetProgramiv(id, GL_LINK_STATUS, &status);
  try {
    if (status != GL_TRUE)
      throw std::runtime_error("failed to link " + name + ":\n" +
                               infoLog(id, gl::glGetProgramiv, gl::glGetProgramInfoLog));
    recordUniforms();
    use();
    for (const char* matrix : {"projectionMatrix", "modelViewMatrix"})
      if (hasUniform(matrix)) setMat4(matrix, kIdentity);
  } catch (...) {
    // A throwing constructor never runs the destructor, so the program is released here.
    gl::glDeleteProgram(id);
    id = 0;
    throw;
  }
}

void Program::recordUniforms() {
  GLint count = 0, longest = 0;
  gl::glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
  gl::glGetProgramiv(id, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
  std::vector<GLchar> buffer(static_cast<size_t>(std::max(longest, 1)), '\0');
  for (GLint index = 0; index < count; ++index) {
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    gl::glGetActiveUniform(id, static_cast<GLuint>(index), static_cast<GLsizei>(buffer.size()),
                           &length, &size, &type, buffer.data());
    length = std::clamp<GLsizei>(length, 0, static_cast<GLsizei>(buffer.size()));
    std::string uniform(buffer.data(), static_cast<size_t>(length));
    const GLint location = gl::glGetUniformLocation(id, uniform.c_str());
    uniforms[uniform] = UniformInfo{location, type};
  }
}

Program::Program(Program&& other) noexcept
    : id(std::exchange(other.id, 0)),
      name(std::move(other.name)),
      uniforms(std::move(other.uniforms)) {}

Program& Program::operator=(Program&& other) noexcept {
  if (this != &other) {
    // The program held before the move is deleted here, so this context must be current.
    if (id != 0) gl::glDeleteProgram(id);
    id = std::exchange(other.id, 0);
    name = std::move(other.name);
    uniforms = std::move(other.uniforms);
  }
  return *this;
}

Program::~Program() {
  if (id != 0) gl::glDeleteProgram(id);
}

void Program::use() {
  gl::glUseProgram(id);
}

bool Program::hasUniform(const std::string& uniform) const {
  return uniforms.count(uniform) != 0;
}

int32_t Program::uniformLocation(const std::string& uniform,
                                 std::initializer_list<uint32_t> acceptedTypes,
                                 const char* expected) const {
  const auto found = uniforms.find(uniform);
  if (found == uniforms.end())
    throw std::runtime_error("program '" + name + "' has no active uniform '" + uniform + "'");
  const uint32_t type = found->second.type;
  // Example: setInt on a float uniform finds GL_FLOAT outside {GL_INT, GL_BOOL} and throws "... is
  // float, not int".
  if (std::find(acceptedTypes.begin(), acceptedTypes.end(), type) == acceptedTypes.end())
    throw std::runtime_error("program '" + name + "': uniform '" + uniform + "' is " +
                             glTypeName(type) + ", not " + expected);
  return found->second.location;
}

void Program::setInt(const std::string& uniform, int32_t value) {
  const GLint location = uniformLocation(uniform, {GL_INT, GL_BOOL}, "int");
  use();
  gl::glUniform1i(location, value);
}

void Program::setFloat(const std::string& uniform, float value) {
  const GLint location = uniformLocation(uniform, {GL_FLOAT}, "float");
  use();
  gl::glUniform1f(location, value);
}

void Program::setVec3(const std::string& uniform, float x, float y, float z) {
  const GLint location = uniformLocation(uniform, {GL_FLOAT_VEC3}, "vec3");
  use();
  gl::glUniform3f(location, x, y, z);
}

void Program::setMat4(const std::string& uniform, const float* columnMajor16) {
  const GLint location = uniformLocation(uniform, {GL_FLOAT_MAT4}, "mat4");
  use();
  gl::glUniformMatrix4fv(location, 1, GL_FALSE, columnMajor16);
}

void Program::setSampler(const std::string& uniform, const Texture& texture, int32_t unit) {
  const GLint location = uniformLocation(uniform, {GL_SAMPLER_2D}, "sampler2D");
  // The texture is bound to unit N and the sampler receives N, not the texture name; for unit 2
  // that is GL_TEXTURE2 and the value 2.
  gl::glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  gl::glBindTexture(GL_TEXTURE_2D, texture.id);
  use();
  gl::glUniform1i(location, unit);
}

}  // namespace fw
