#pragma once

#include <array>
#include <functional>
#include <string>

#include "core/gl_program.h"
#include "core/gl_quad.h"
#include "core/gl_render_target.h"
#include "core/gl_texture.h"
#include "core/image.h"

namespace fw {

// Steps of the two 9-tap passes in texture-coordinate units.
struct BlurSteps {
  float vertical = 0;    // step of the vertical pass ("v")
  float horizontal = 0;  // step of the horizontal pass ("h")
};

// vertical = blurSharp / width / 5 and horizontal = blurSharp / height / 5
// (so the vertical step goes by the width), computed in double. Below 0
// blurs, above 0 sharpens, 0 leaves the first pass as it is. Throws
// std::invalid_argument "invalid image size WxH" for a size below 1.
BlurSteps blurSteps(int32_t blurSharp, int32_t width, int32_t height);

// The three-pass GPU run every map generator shares: the generator's own
// program draws into target 1, a vertical and a horizontal 9-tap pass
// follow, and target 3 is read back (target 1 when both steps are 0, as the
// passes would copy it unchanged). The input texture and target 1 are made
// on the first run and again only when the image size changes; targets 2
// and 3, which only the blur passes use, on the first run of that size that
// blurs (until then they are empty). All that exist share the input's size.
// The map generators of one pipeline share one run and so one set of
// targets. Build, run and destroy it only while its context is current.
struct ShaderPipeline {
  Program verticalBlur;
  Program horizontalBlur;
  FullscreenQuad quad;
  Texture input;
  std::array<RenderTarget, 3> targets;

  ShaderPipeline();

  // A 4-channel map of the image's size and orientation. GL state is reset
  // and framebuffer 0 bound afterwards, also when it fails.
  Image run(const Image& image, Program& program, const std::string& samplerName,
            const std::function<void(Program&)>& setUniforms, BlurSteps steps);

 private:
  void makeBlurTargets();
};

}  // namespace fw
