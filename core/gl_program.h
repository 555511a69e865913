#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>

#include "core/gl_texture.h"

namespace fw {

// Where an active uniform lives and its GL type enum.
struct UniformInfo {
  int32_t location = -1;
  uint32_t type = 0;
};

// Compiles one shader stage; fileName names it in messages. Throws
// std::runtime_error "no shader source for <file>" for a null source or
// "failed to compile <file>:\n<log>".
uint32_t compileShader(uint32_t stage, const std::string& fileName, const char* source);

// "int", "float", "vec3", "bool", "mat4", "sampler2D", else "GL type <enum>".
std::string glTypeName(uint32_t type);

// A linked GLSL program with a table of its active uniforms and typed
// setters that refuse names and types the program does not have. Delete it
// only while its context is current. Move-only.
class Program {
 public:
  uint32_t id = 0;  // GL program name, 0 = none
  std::string name;
  std::unordered_map<std::string, UniformInfo> uniforms;

  // Compiles name.vert and name.frag, binds attribute 0 to "position" and 1
  // to "uv", links, records the active uniforms, and sets
  // "projectionMatrix" and "modelViewMatrix" to the identity where present.
  // The program is left in use. A null name reads "(unnamed)".
  Program(const char* name, const char* vertexSource, const char* fragmentSource);
  Program(Program&& other) noexcept;
  Program& operator=(Program&& other) noexcept;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program();

  void use();
  bool hasUniform(const std::string& uniform) const;
  // The uniform's location. Throws std::runtime_error when the program has
  // no such active uniform or its type is not one of the accepted ones.
  int32_t uniformLocation(const std::string& uniform, std::initializer_list<uint32_t> acceptedTypes,
                          const char* expected) const;

  void setInt(const std::string& uniform, int32_t value);  // int or bool uniform
  void setFloat(const std::string& uniform, float value);
  void setVec3(const std::string& uniform, float x, float y, float z);
  void setMat4(const std::string& uniform, const float* columnMajor16);
  // Binds the texture to the unit and points the sampler at it.
  void setSampler(const std::string& uniform, const Texture& texture, int32_t unit);

 private:
  void recordUniforms();
};

}  // namespace fw
