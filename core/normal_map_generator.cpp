#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/generator_impl.h"
#include "core/map_generators.h"
#include "core/size_text.h"

namespace fw {

NormalUniforms packNormalUniforms(const NormalUiParams& params, int32_t width, int32_t height) {
  requireFiniteAndPositive("normal map strength", params.strength);
  requireFinite("normal map level", params.level);
  if (width <= 0 || height <= 0)
    throw std::invalid_argument("invalid image size " + sizeText(width, height));
  NormalUniforms u;
  u.dz = narrowToFloat((std::pow(2.0, params.level) + 1.0) * (1.0 / params.strength));
  // The shader gets dz as a float and squares it to normalise the normal: a
  // large level or a tiny strength overflows, a huge strength underflows,
  // and either gives a map of NaN or of zero normals.
  requireFiniteAndPositive("normal map dz", u.dz);
  const float dzSquared = u.dz * u.dz;
  requireFinite("normal map dz squared", dzSquared);
  if (!(dzSquared >= std::numeric_limits<float>::min()))
    throw std::invalid_argument("normal map dz squared must be > 0, got " + printfFixed(dzSquared));
  u.type = params.filter != 0 ? 1 : 0;
  u.invertR = params.invertR ? -1.0f : 1.0f;
  u.invertG = params.invertG ? -1.0f : 1.0f;
  u.invertH = params.invertHeight ? -1.0f : 1.0f;
  u.heightOffset = params.remapZ ? 1 : 0;
  u.dimensions[0] = static_cast<float>(width);
  u.dimensions[1] = static_cast<float>(height);
  u.dimensions[2] = 0;
  u.steps = blurSteps(params.blurSharp, width, height);
  return u;
}

NormalMapGenerator::NormalMapGenerator(GLContext& context, std::shared_ptr<ShaderPipeline> shared)
    : impl_(makeGeneratorImpl(context, "normal_map", std::move(shared))) {}
NormalMapGenerator::~NormalMapGenerator() = default;
NormalMapGenerator::NormalMapGenerator(NormalMapGenerator&&) noexcept = default;
NormalMapGenerator& NormalMapGenerator::operator=(NormalMapGenerator&&) noexcept = default;

Image NormalMapGenerator::generate(const Image& input, const NormalUiParams& params) {
  input.validate("normal map input");
  const NormalUniforms u = packNormalUniforms(params, input.width, input.height);
  impl_->context->makeCurrent();
  // The grey with one channel (two with alpha) uploads as the grey image.
  Image luminance;
  if (params.heightSource == 1) luminance = compactLuminance(input);
  return impl_->pipeline->run(
      params.heightSource == 1 ? luminance : input, impl_->program, "tHeightMap",
      [&u](Program& p) {
        p.setVec3("dimensions", u.dimensions[0], u.dimensions[1], u.dimensions[2]);
        p.setFloat("dz", u.dz);
        p.setInt("type", u.type);
        p.setFloat("invertR", u.invertR);
        p.setFloat("invertG", u.invertG);
        p.setFloat("invertH", u.invertH);
        p.setInt("heightOffset", u.heightOffset);
      },
      u.steps);
}

}  // namespace fw
