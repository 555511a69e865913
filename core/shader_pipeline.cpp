#include "core/shader_pipeline.h"

#include <stdexcept>
#include <utility>

#include "core/generator_impl.h"
#include "core/gl_functions.h"
#include "core/gl_state.h"
#include "core/size_text.h"

namespace fw {

namespace {

void clearAndBind(RenderTarget& target) {
  target.bind();
  gl::glClearColor(0, 0, 0, 0);
  gl::glClear(GL_COLOR_BUFFER_BIT);
}

void cleanUp() {
  resetGlState();
  gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

Image finish(RenderTarget& target) {
  Image out = target.readBack();
  cleanUp();
  return out;
}

}  // namespace

BlurSteps blurSteps(int32_t blurSharp, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0)
    throw std::invalid_argument("invalid image size " + sizeText(width, height));
  const double amount = blurSharp;
  return BlurSteps{static_cast<float>(amount / width / 5.0),
                   static_cast<float>(amount / height / 5.0)};
}

ShaderPipeline::ShaderPipeline()
    : verticalBlur(generatorProgram("vertical_blur")),
      horizontalBlur(generatorProgram("horizontal_blur")) {}

// The GL driver may zero a target's memory when it is made, so the two
// that only the blur passes use are made on the first run that blurs.
void ShaderPipeline::makeBlurTargets() {
  if (targets[1].framebuffer != 0) return;
  RenderTarget second(input.width, input.height);
  RenderTarget third(input.width, input.height);
  targets[1] = std::move(second);
  targets[2] = std::move(third);
  resetGlState();
}

Image ShaderPipeline::run(const Image& image, Program& program, const std::string& samplerName,
                          const std::function<void(Program&)>& setUniforms, BlurSteps steps) {
  image.validate("ShaderPipeline::run");
  resetGlState();
  gl::glViewport(0, 0, image.width, image.height);
  try {
    if (image.width != input.width || image.height != input.height) {
      Texture newInput(image.width, image.height);
      RenderTarget first(image.width, image.height);
      input = std::move(newInput);
      targets = {std::move(first), RenderTarget(), RenderTarget()};
      resetGlState();
    }
    input.upload(image);

    clearAndBind(targets[0]);
    program.setSampler(samplerName, input, 0);
    setUniforms(program);
    program.use();
    quad.draw();

    // With both steps 0 the two passes give back what they read (their
    // weights sum to 1 and every tap lands on the centre texel), so the
    // first target already holds the map.
    if (steps.vertical == 0 && steps.horizontal == 0) return finish(targets[0]);

    makeBlurTargets();
    clearAndBind(targets[1]);
    verticalBlur.setSampler("tDiffuse", targets[0].colour, 0);
    verticalBlur.setFloat("v", steps.vertical);
    verticalBlur.use();
    quad.draw();

    clearAndBind(targets[2]);
    horizontalBlur.setSampler("tDiffuse", targets[1].colour, 0);
    horizontalBlur.setFloat("h", steps.horizontal);
    horizontalBlur.use();
    quad.draw();

    return finish(targets[2]);
  } catch (...) {
    cleanUp();
    throw;
  }
}

}  // namespace fw
