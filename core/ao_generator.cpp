/*
 * Packs the ambient occlusion settings into checked shader floats and runs the "ambient_occlusion"
 * program over a height image, through a pipeline that may be shared with other generators. The
 * settings are checked before the context is made current, so bad settings throw without touching
 * GL.
 */
#include <utility>

#include "core/generator_impl.h"
#include "core/map_generators.h"

namespace fw {

AoUniforms packAoUniforms(const AoUiParams& params, int32_t width, int32_t height) {
  AoUniforms u;
  u.strength = shaderFloat("ao strength", params.strength);
  u.mean = shaderFloat("ao mean", params.mean);
  // The range must be above 0 both as a double and once narrowed to float, while strength and mean
  // need only be finite.
  u.range = positiveShaderFloat("ao range", params.range);
  u.invert = params.invert ? 1.0f : 0.0f;
  u.steps = blurSteps(params.blurSharp, width, height);
  return u;
}

AoGenerator::AoGenerator(GLContext& context, std::shared_ptr<ShaderPipeline> shared)
    : impl_(makeGeneratorImpl(context, "ambient_occlusion", std::move(shared))) {}
AoGenerator::~AoGenerator() = default;
AoGenerator::AoGenerator(AoGenerator&&) noexcept = default;
AoGenerator& AoGenerator::operator=(AoGenerator&&) noexcept = default;

Image AoGenerator::generate(const Image& input, const AoUiParams& params) {
  input.validate("ambient occlusion input");
  const AoUniforms u = packAoUniforms(params, input.width, input.height);
  impl_->context->makeCurrent();
  return impl_->pipeline->run(
      input, impl_->program, "tHeight",
      [&u](Program& p) {
        p.setFloat("invert", u.invert);
        p.setFloat("range", u.range);
        p.setFloat("strength", u.strength);
        p.setFloat("mean", u.mean);
        p.setFloat("flipY", 0.0f);
      },
      u.steps);
}

}  // namespace fw
