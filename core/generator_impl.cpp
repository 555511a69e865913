/*
 * Builds the GL program and the pipeline that each map generator runs, and the checks that turn
 * settings into shader floats. A generator holds a context pointer, its compiled program and a
 * pipeline that several generators may share, and the GL functions are loaded before either of
 * them is made. Each setting is checked as a double, narrowed to float, then checked again, so a
 * value that is finite as a double but too large for a float is refused.
 */
#include "core/generator_impl.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/gl_functions.h"

namespace fw {

Program generatorProgram(const std::string& name) {
  // The sources are found by the program name with ".vert" and ".frag" appended, as in
  // "displacement.vert".
  return Program(name.c_str(), generatorShaderSource((name + ".vert").c_str()),
                 generatorShaderSource((name + ".frag").c_str()));
}

GeneratorImpl::GeneratorImpl(GLContext& ctx, const std::string& programName,
                             std::shared_ptr<ShaderPipeline> shared)
    : context(&ctx), program(generatorProgram(programName)), pipeline(std::move(shared)) {}

GeneratorImpl::~GeneratorImpl() {
  // The members' GL objects are deleted after this body, in the context.
  context->makeCurrent();
}

std::unique_ptr<GeneratorImpl> makeGeneratorImpl(GLContext& context, const std::string& programName,
                                                 std::shared_ptr<ShaderPipeline> shared) {
  loadGlFunctions(context);
  // A generator made without a shared pipeline gets one of its own.
  if (!shared) shared = std::make_shared<ShaderPipeline>();
  return std::make_unique<GeneratorImpl>(context, programName, std::move(shared));
}

std::shared_ptr<ShaderPipeline> makeSharedShaderPipeline(GLContext& context) {
  loadGlFunctions(context);
  return std::make_shared<ShaderPipeline>();
}

std::string printfFixed(double value) {
  // The buffer holds even the largest finite double in %f form, which runs to about 317
  // characters.
  char text[512];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

void requireFinite(const char* label, double value) {
  if (!std::isfinite(value))
    throw std::invalid_argument(std::string(label) + " must be finite, got " + printfFixed(value));
}

void requireFiniteAndPositive(const char* label, double value) {
  requireFinite(label, value);
  if (!(value > 0))
    throw std::invalid_argument(std::string(label) + " must be > 0, got " + printfFixed(value));
}

float narrowToFloat(double value) {
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  // An out-of-range value becomes an infinity, not an undefined conversion, so the finite check
  // that follows refuses it: 1e39 gives infinity.
  if (value > kFloatMax) return std::numeric_limits<float>::infinity();
  if (value < -kFloatMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

float shaderFloat(const char* label, double value) {
  requireFinite(label, value);
  const float f = narrowToFloat(value);
  requireFinite(label, f);
  return f;
}

float positiveShaderFloat(const char* label, double value) {
  requireFiniteAndPositive(label, value);
  const float f = narrowToFloat(value);
  requireFiniteAndPositive(label, f);
  return f;
}

}  // namespace fw
