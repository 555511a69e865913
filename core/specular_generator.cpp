/*
 * Turns specular UI settings into shader uniforms and draws the map through the shared pipeline.
 * generate checks the input, packs the uniforms, then makes the context current before the run,
 * whose callback sets them on the generator's program that samples the height as tHeight.
 */
#include <utility>

#include "core/generator_impl.h"
#include "core/map_generators.h"

namespace fw {

SpecularUniforms packSpecularUniforms(const SpecularUiParams& params, int32_t width,
                                      int32_t height) {
  SpecularUniforms u;
  u.strength = shaderFloat("specular strength", params.strength);
  u.mean = shaderFloat("specular mean", params.mean);
  u.range = positiveShaderFloat("specular range", params.range);
  u.invert = params.invert ? 1 : 0;
  // Falloff keeps 0 and 2; any other value, such as 5 or -1, becomes 1.
  u.falloff = params.falloff == 0 ? 0 : params.falloff == 2 ? 2 : 1;
  // Blur strength 0 gives both steps 0, so the run skips the blur passes and reads target 1.
  u.steps = blurSteps(0, width, height);
  return u;
}

SpecularGenerator::SpecularGenerator(GLContext& context, std::shared_ptr<ShaderPipeline> shared)
    : impl_(makeGeneratorImpl(context, "specular", std::move(shared))) {}
SpecularGenerator::~SpecularGenerator() = default;
SpecularGenerator::SpecularGenerator(SpecularGenerator&&) noexcept = default;
SpecularGenerator& SpecularGenerator::operator=(SpecularGenerator&&) noexcept = default;

Image SpecularGenerator::generate(const Image& input, const SpecularUiParams& params) {
  input.validate("specular input");
  const SpecularUniforms u = packSpecularUniforms(params, input.width, input.height);
  impl_->context->makeCurrent();
  return impl_->pipeline->run(
      input, impl_->program, "tHeight",
      [&u](Program& p) {
        p.setInt("invert", u.invert);
        p.setInt("falloff", u.falloff);
        p.setFloat("range", u.range);
        p.setFloat("strength", u.strength);
        p.setFloat("mean", u.mean);
        p.setFloat("flipY", 0.0f);
      },
      u.steps);
}

}  // namespace fw
