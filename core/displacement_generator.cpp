/*
 * Checks the displacement settings and runs the "displacement" program over a height image, with
 * invert and contrast as its uniforms and a blur step count for the run. The contrast is refused
 * unless it stays below 1 both as given and once narrowed to float.
 */
#include <stdexcept>
#include <string>
#include <utility>

#include "core/generator_impl.h"
#include "core/map_generators.h"

namespace fw {

DisplacementUniforms packDisplacementUniforms(const DisplacementUiParams& params, int32_t width,
                                              int32_t height) {
  requireFinite("displacement contrast", params.contrast);
  // Both contrast checks throw this same error, which is built only when one of them fails.
  const auto mustBeBelowOne = [&params] {
    return std::invalid_argument(
        "displacement contrast must be < 1 (the shader divides by 1 - contrast), got " +
        printfFixed(params.contrast));
  };
  // A NaN was refused just before, so this refuses exactly the contrasts of 1 and above: 1.0 or
  // 2.5 throw here, while 0.5 passes.
  if (!(params.contrast < 1)) throw mustBeBelowOne();
  DisplacementUniforms u;
  // Narrowing may still move a value that passed: a contrast just under 1 becomes 1.0f, which the
  // next check refuses.
  u.contrast = shaderFloat("displacement contrast", params.contrast);
  // Checked on the float as well: a contrast just below 1 rounds to 1.
  if (!(1.0f - u.contrast > 0.0f)) throw mustBeBelowOne();
  u.invert = params.invert ? 1.0f : 0.0f;
  u.steps = blurSteps(params.blurSharp, width, height);
  return u;
}

DisplacementGenerator::DisplacementGenerator(GLContext& context,
                                             std::shared_ptr<ShaderPipeline> shared)
    : impl_(makeGeneratorImpl(context, "displacement", std::move(shared))) {}
DisplacementGenerator::~DisplacementGenerator() = default;
DisplacementGenerator::DisplacementGenerator(DisplacementGenerator&&) noexcept = default;
DisplacementGenerator& DisplacementGenerator::operator=(DisplacementGenerator&&) noexcept = default;

Image DisplacementGenerator::generate(const Image& input, const DisplacementUiParams& params) {
  input.validate("displacement input");
  const DisplacementUniforms u = packDisplacementUniforms(params, input.width, input.height);
  impl_->context->makeCurrent();
  return impl_->pipeline->run(
      input, impl_->program, "tHeight",
      [&u](Program& p) {
        p.setFloat("invert", u.invert);
        p.setFloat("contrast", u.contrast);
        p.setFloat("flipY", 0.0f);
      },
      u.steps);
}

}  // namespace fw
