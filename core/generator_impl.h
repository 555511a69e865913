#pragma once

#include <memory>
#include <string>

#include "core/gl_context.h"
#include "core/gl_program.h"
#include "core/shader_pipeline.h"

namespace fw {

// The embedded source of one generator shader file ("normal_map.frag",
// "vertical_blur.vert", ...), or null for any other name. Generated at
// build time from core/shaders/.
const char* generatorShaderSource(const char* fileName);

// The program compiled from name.vert and name.frag of the embedded
// sources. An unknown name fails with "no shader source for <name>.vert".
Program generatorProgram(const std::string& name);

// What every map generator holds: its context (not owned), its own program
// and the three-pass run, which generators of one pipeline share. Destroyed
// with the context made current.
struct GeneratorImpl {
  GLContext* context;
  Program program;
  std::shared_ptr<ShaderPipeline> pipeline;

  GeneratorImpl(GLContext& context, const std::string& programName,
                std::shared_ptr<ShaderPipeline> pipeline);
  ~GeneratorImpl();
  GeneratorImpl(const GeneratorImpl&) = delete;
  GeneratorImpl& operator=(const GeneratorImpl&) = delete;
};

// Loads the GL table from the context (which makes it current) and builds
// the impl with the named program over the shared run, or over a run of its
// own (with the two blur programs) when none is given.
std::unique_ptr<GeneratorImpl> makeGeneratorImpl(GLContext& context, const std::string& programName,
                                                 std::shared_ptr<ShaderPipeline> shared);

// Parameter checks shared by the generators; they throw
// std::invalid_argument "<label> must be finite, got X" and
// "<label> must be > 0, got X", X printed as "%f" does.
std::string printfFixed(double value);
void requireFinite(const char* label, double value);
void requireFiniteAndPositive(const char* label, double value);

// The double as a float; values beyond the float range become infinite.
float narrowToFloat(double value);

// The value as the float a shader receives, checked as a double and again
// as a float (a finite double can overflow the float).
float shaderFloat(const char* label, double value);
float positiveShaderFloat(const char* label, double value);

}  // namespace fw
