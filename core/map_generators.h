#pragma once

#include <cstdint>
#include <memory>

#include "core/generator_params.h"
#include "core/gl_context.h"
#include "core/image.h"
#include "core/shader_pipeline.h"

namespace fw {

struct GeneratorImpl;

// Uniform values of each generator, packed from its parameter record and
// the image size. The pack functions check the parameters (and the float
// values the shaders will see) and throw std::invalid_argument before any
// GL work.

struct NormalUniforms {
  float dimensions[3] = {0, 0, 0};  // width, height, 0
  float dz = 0;                     // (2^level + 1) / strength
  int32_t type = 0;                 // 0 Sobel, 1 Scharr
  float invertR = 1;                // -1 or 1
  float invertG = 1;
  float invertH = 1;
  int32_t heightOffset = 0;  // 1: z stored as z * 0.5 + 0.5
  BlurSteps steps;
};
NormalUniforms packNormalUniforms(const NormalUiParams& params, int32_t width, int32_t height);

struct AoUniforms {
  float invert = 0;  // 1 or 0
  float range = 0;
  float strength = 0;
  float mean = 0;
  BlurSteps steps;
};
AoUniforms packAoUniforms(const AoUiParams& params, int32_t width, int32_t height);

struct SpecularUniforms {
  int32_t invert = 0;   // 1 or 0
  int32_t falloff = 1;  // 0, 1 or 2
  float range = 0;
  float strength = 0;
  float mean = 0;
  BlurSteps steps;  // always (0, 0): the specular map is never blurred
};
SpecularUniforms packSpecularUniforms(const SpecularUiParams& params, int32_t width,
                                      int32_t height);

struct DisplacementUniforms {
  float invert = 0;  // 1 or 0
  float contrast = 0;
  BlurSteps steps;
};
DisplacementUniforms packDisplacementUniforms(const DisplacementUiParams& params, int32_t width,
                                              int32_t height);

// The four map generators. Each compiles its programs once, in the
// constructor (which loads the GL table from the context), and keeps its GL
// objects for its whole life; it must be destroyed before its context.
// Generators given one shared run (makeSharedShaderPipeline) share its blur
// programs, input texture and targets; without one a generator makes its
// own. generate() returns a 4-channel map of the input's size.

// A run for generators to share; loads the GL table from the context.
std::shared_ptr<ShaderPipeline> makeSharedShaderPipeline(GLContext& context);

class NormalMapGenerator {
 public:
  explicit NormalMapGenerator(GLContext& context, std::shared_ptr<ShaderPipeline> shared = nullptr);
  ~NormalMapGenerator();
  NormalMapGenerator(NormalMapGenerator&&) noexcept;
  NormalMapGenerator& operator=(NormalMapGenerator&&) noexcept;

  Image generate(const Image& input, const NormalUiParams& params);

 private:
  std::unique_ptr<GeneratorImpl> impl_;
};

class AoGenerator {
 public:
  explicit AoGenerator(GLContext& context, std::shared_ptr<ShaderPipeline> shared = nullptr);
  ~AoGenerator();
  AoGenerator(AoGenerator&&) noexcept;
  AoGenerator& operator=(AoGenerator&&) noexcept;

  Image generate(const Image& input, const AoUiParams& params);

 private:
  std::unique_ptr<GeneratorImpl> impl_;
};

class SpecularGenerator {
 public:
  explicit SpecularGenerator(GLContext& context, std::shared_ptr<ShaderPipeline> shared = nullptr);
  ~SpecularGenerator();
  SpecularGenerator(SpecularGenerator&&) noexcept;
  SpecularGenerator& operator=(SpecularGenerator&&) noexcept;

  Image generate(const Image& input, const SpecularUiParams& params);

 private:
  std::unique_ptr<GeneratorImpl> impl_;
};

class DisplacementGenerator {
 public:
  explicit DisplacementGenerator(GLContext& context,
                                 std::shared_ptr<ShaderPipeline> shared = nullptr);
  ~DisplacementGenerator();
  DisplacementGenerator(DisplacementGenerator&&) noexcept;
  DisplacementGenerator& operator=(DisplacementGenerator&&) noexcept;

  Image generate(const Image& input, const DisplacementUiParams& params);

 private:
  std::unique_ptr<GeneratorImpl> impl_;
};

}  // namespace fw
