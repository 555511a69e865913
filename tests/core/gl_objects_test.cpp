/*
 * Tests the OpenGL wrapper layer: loading the function table, the size and type text helpers, and
 * the texture, program, render-target and quad objects on a real hidden context. A fake context
 * records the order in which names are asked for, so the loader's sequence and stopping point can
 * be checked without a GPU. Before each test the GlObjects fixture makes the shared context
 * current, which reloads the real table over anything a fake left, and then resets GL state. Its
 * drawInto helper renders a texture through a program into a target of the same size and reads it
 * back, so tests compare bytes in with bytes out.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/gl_functions.h"
#include "core/gl_program.h"
#include "core/gl_quad.h"
#include "core/gl_render_target.h"
#include "core/gl_state.h"
#include "core/gl_texture.h"
#include "core/size_text.h"
#include "tests/core/gl_test_context.h"
#include "tests/message_of.h"

namespace {

using fwtest::messageOf;

// The fake hands out this address for every name it finds. It is never called; it only has to be a
// non-null function pointer.
void notAGlFunction() {}

// Hands out a dummy address for every name except one, and records the
// order of the requests.
class FakeContext : public fw::GLContext {
 public:
  explicit FakeContext(std::string missing) : missing_(std::move(missing)) {}
  // Records true only if no name has been requested yet, so the test can tell that the loader made
  // the context current before its first lookup.
  void makeCurrent() override { madeCurrent = requested.empty(); }
  fw::GLProc getProcAddress(const char* name) override {
    requested.emplace_back(name);
    // Every name found gets the same dummy address, so only the null for the missing name changes
    // what the loader does. With missing set to "", every name is found.
    return missing_ == name ? nullptr : &notAGlFunction;
  }
  std::vector<std::string> requested;
  bool madeCurrent = false;

 private:
  std::string missing_;
};

TEST(GlFunctions, LoadingStopsAtTheFirstMissingEntryPoint) {
  // Cleared first so that the later EXPECT_NE shows the entry was stored by this load before the
  // failure, not left over from an earlier test.
  fw::gl::glGetString = nullptr;
  FakeContext fake("glGetStringi");
  EXPECT_EQ(messageOf([&] { fw::loadGlFunctions(fake); }),
            "OpenGL function unavailable: glGetStringi");
  EXPECT_TRUE(fake.madeCurrent);
  // Exactly two requests: loading stops at glGetStringi instead of going on through the list.
  EXPECT_EQ(fake.requested, (std::vector<std::string>{"glGetString", "glGetStringi"}));
  // The table now holds the fake's dummy address. GlObjects::SetUp reloads it through
  // fwtest::glContext before any real GL call.
  EXPECT_NE(fw::gl::glGetString, nullptr);
}

TEST(GlFunctions, AllSeventyFiveAreLoadedInOrder) {
  FakeContext fake("");
  fw::loadGlFunctions(fake);
  // The count constant and the number of requests must agree. The three spot checks pin indexes 2,
  // 44 and 74, so reordering the list shows up here.
  EXPECT_EQ(fw::gl::kFunctionCount, 75);
  ASSERT_EQ(fake.requested.size(), 75u);
  EXPECT_EQ(fake.requested[2], "glGetFloatv");
  EXPECT_EQ(fake.requested[44], "glReadPixels");
  EXPECT_EQ(fake.requested[74], "glDrawArrays");
}

TEST(SizeText, PrintsBothSidesWithSigns) {
  EXPECT_EQ(fw::sizeText(256, 128), "256x128");
  EXPECT_EQ(fw::sizeText(-3, 0), "-3x0");
}

TEST(GlTypeName, KnownAndUnknownTypes) {
  EXPECT_EQ(fw::glTypeName(GL_INT), "int");
  EXPECT_EQ(fw::glTypeName(GL_FLOAT), "float");
  EXPECT_EQ(fw::glTypeName(GL_FLOAT_VEC3), "vec3");
  EXPECT_EQ(fw::glTypeName(GL_BOOL), "bool");
  EXPECT_EQ(fw::glTypeName(GL_FLOAT_MAT4), "mat4");
  EXPECT_EQ(fw::glTypeName(GL_SAMPLER_2D), "sampler2D");
  // A type without a name here (vec2) falls back to "GL type " followed by its enum value in
  // decimal.
  EXPECT_EQ(fw::glTypeName(GL_FLOAT_VEC2), "GL type 35664");
}

const char* kVertex = R"(#version 330 core
uniform mat4 projectionMatrix;
uniform mat4 modelViewMatrix;
in vec3 position;
in vec2 uv;
out vec2 vUv;
void main() {
  vUv = uv;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}
)";

const char* kCopy = R"(#version 330 core
uniform sampler2D tSource;
in vec2 vUv;
out vec4 fw_FragColor;
void main() { fw_FragColor = texture(tSource, vUv); }
)";

// Every output row shows the texels at t = 0.99, the last texture row.
const char* kTopRowProbe = R"(#version 330 core
uniform sampler2D tSource;
in vec2 vUv;
out vec4 fw_FragColor;
void main() { fw_FragColor = texture(tSource, vec2(vUv.x, 0.99)); }
)";

// The uniform unused is declared but never read, so the linker does not report it as active, and
// hasUniform("unused") must be false.
const char* kUniforms = R"(#version 330 core
uniform float dz;
uniform bool flag;
uniform int count;
uniform vec2 pair;
uniform float unused;
in vec2 vUv;
out vec4 fw_FragColor;
void main() { fw_FragColor = vec4(dz, flag ? 1.0 : 0.0, float(count) + pair.x, pair.y); }
)";

class GlObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    fwtest::glContext();
    // Runs after the context is current so that switches left on by an earlier test (the reset
    // test enables blending, depth and others) cannot change what later draws produce.
    fw::resetGlState();
  }

  // Byte i is (i * 37 + 11) mod 256: 11, 48, 85, and so on. Since 37 is odd, any 256 consecutive
  // bytes are all different, so a swapped channel, row or column changes the result.
  static fw::Image pattern(int w, int h) {
    fw::Image image(w, h, 4);
    for (size_t i = 0; i < image.pixels.size(); ++i)
      image.pixels[i] = static_cast<uint8_t>(i * 37 + 11);
    return image;
  }

  static fw::Image drawInto(fw::Program& program, const fw::Texture& texture) {
    fw::RenderTarget target(texture.width, texture.height);
    fw::FullscreenQuad quad;
    target.bind();
    program.setSampler("tSource", texture, 0);
    program.use();
    quad.draw();
    fw::Image out = target.readBack();
    fw::gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return out;
  }
};

TEST_F(GlObjects, TextureSizesAreChecked) {
  // A zero side is rejected before any GL call, and the message uses the sizeText form.
  EXPECT_EQ(messageOf([] { fw::Texture(0, 4); }), "invalid texture size 0x4");
  GLint limit = 0;
  // The limit is queried from the running driver, so the check holds on any GPU.
  fw::gl::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  EXPECT_EQ(messageOf([&] { fw::Texture(limit + 1, 16); }),
            "texture " + std::to_string(limit + 1) + "x16 exceeds this GPU's limit of " +
                std::to_string(limit) + " pixels per side");
  fw::Texture texture(2, 4);
  EXPECT_EQ(messageOf([&] { texture.upload(fw::Image(4, 2, 4)); }),
            "cannot upload a 4x2 image into a 2x4 texture");
  fw::Image shortImage(2, 4, 1);
  // A 2x4 single-channel image needs 2 * 4 * 1 = 8 bytes. Dropping one leaves 7, which upload must
  // reject.
  shortImage.pixels.pop_back();
  EXPECT_EQ(messageOf([&] { texture.upload(shortImage); }),
            "Texture::upload: 2x4x1 image needs 8 bytes of pixels, has 7");
}

// With an odd width of 5, each RGBA row is 20 bytes. An exact byte match shows the copy shader
// applies no filtering, conversion or flipping.
TEST_F(GlObjects, UploadDrawAndReadBackIsByteIdentical) {
  const fw::Image image = pattern(5, 3);
  fw::Texture texture(5, 3);
  texture.upload(image);
  fw::Program copy("copy", kVertex, kCopy);
  const fw::Image out = drawInto(copy, texture);
  EXPECT_EQ(out.width, 5);
  EXPECT_EQ(out.height, 3);
  EXPECT_EQ(out.channels, 4);
  EXPECT_EQ(out.pixels, image.pixels);
}

// The probe samples only t = 0.99, which lies in texture row 2 of 3 (t from 2/3 to 1). Every
// output row must then equal image row 0, so image row 0 is uploaded as the top texture row.
TEST_F(GlObjects, TheImagesTopRowLiesAtTheTopOfTheTexture) {
  fw::Image image = pattern(4, 3);
  fw::Texture texture(4, 3);
  texture.upload(image);
  fw::Program probe("probe", kVertex, kTopRowProbe);
  const fw::Image out = drawInto(probe, texture);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(out.texel(x, y, c), image.texel(x, 0, c));
}

TEST_F(GlObjects, GreyImagesUploadAsRgba) {
  // Two channels per texel (grey and alpha). The expected result is the same image expanded by
  // toRgba.
  fw::Image grey(2, 2, 2);
  grey.pixels = {10, 20, 30, 40, 50, 60, 70, 80};
  fw::Texture texture(2, 2);
  texture.upload(grey);
  fw::Program copy("copy", kVertex, kCopy);
  EXPECT_EQ(drawInto(copy, texture).pixels, fw::toRgba(grey).pixels);
  // Grey alone, in rows of another length than the columns.
  fw::Image plain(3, 2, 1);
  plain.pixels = {1, 2, 3, 4, 5, 6};
  fw::Texture wide(3, 2);
  wide.upload(plain);
  EXPECT_EQ(drawInto(copy, wide).pixels, fw::toRgba(plain).pixels);
}

TEST_F(GlObjects, UniformSettersCheckNamesAndTypes) {
  fw::Program program("normal_map", kVertex, kUniforms);
  EXPECT_TRUE(program.hasUniform("dz"));
  EXPECT_FALSE(program.hasUniform("unused"));
  // projectionMatrix is used only by the vertex stage, but uniforms from both stages are reported
  // by the one linked program.
  EXPECT_TRUE(program.hasUniform("projectionMatrix"));
  EXPECT_EQ(messageOf([&] { program.setInt("dz", 1); }),
            "program 'normal_map': uniform 'dz' is float, not int");
  EXPECT_EQ(messageOf([&] { program.setFloat("count", 1); }),
            "program 'normal_map': uniform 'count' is int, not float");
  EXPECT_EQ(messageOf([&] { program.setVec3("pair", 1, 2, 3); }),
            "program 'normal_map': uniform 'pair' is GL type 35664, not vec3");
  EXPECT_EQ(messageOf([&] { program.setFloat("unused", 1); }),
            "program 'normal_map' has no active uniform 'unused'");
  // setInt accepts the bool uniform flag as well as the int uniform count.
  EXPECT_NO_THROW(program.setInt("flag", 1));
  EXPECT_NO_THROW(program.setInt("count", 3));
  EXPECT_NO_THROW(program.setFloat("dz", 0.5f));
}

TEST_F(GlObjects, ShaderFailuresNameTheFile) {
  // The file name in the message is the program name plus .vert or .frag. A null name prints as
  // "(unnamed)".
  EXPECT_EQ(messageOf([] { fw::Program("p", nullptr, kCopy); }), "no shader source for p.vert");
  EXPECT_EQ(messageOf([] { fw::Program(nullptr, kVertex, nullptr); }),
            "no shader source for (unnamed).frag");
  const std::string compile =
      messageOf([] { fw::Program("bad", kVertex, "#version 330 core\nvoid main() { x; }\n"); });
  // Only the prefix is checked, because the driver's log text after it varies.
  EXPECT_EQ(compile.rfind("failed to compile bad.frag:\n", 0), 0u) << compile;
  // A function that is declared but never defined compiles, so the error only appears at link
  // time.
  const char* undefinedFunction = R"(#version 330 core
out vec4 fw_FragColor;
float missing();
void main() { fw_FragColor = vec4(missing()); }
)";
  const std::string link = messageOf([&] { fw::Program("unlinked", kVertex, undefinedFunction); });
  EXPECT_EQ(link.rfind("failed to link unlinked:\n", 0), 0u) << link;
}

TEST_F(GlObjects, ResetGlStateClearsTheSwitchesPassesDependOn) {
  for (GLenum cap : {GL_SCISSOR_TEST, GL_CULL_FACE, GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST,
                     GL_RASTERIZER_DISCARD, GL_COLOR_LOGIC_OP})
    fw::gl::glEnable(cap);
  // The values set here are not the ones resetGlState must restore: unpack alignment 4 must become
  // 1, and texture unit 3 must become unit 0.
  fw::gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  fw::gl::glActiveTexture(GL_TEXTURE3);
  fw::resetGlState();
  for (GLenum cap : {GL_SCISSOR_TEST, GL_CULL_FACE, GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST,
                     GL_RASTERIZER_DISCARD, GL_COLOR_LOGIC_OP})
    EXPECT_FALSE(fw::gl::glIsEnabled(cap)) << cap;
  GLint value = 0;
  fw::gl::glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
  EXPECT_EQ(value, 1);
  fw::gl::glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
  EXPECT_EQ(value, GL_TEXTURE0);
}

// A moved-from target holds zero names, so its destructor deletes nothing. Move-assigning into
// second must delete the names second took over.
TEST_F(GlObjects, MovedObjectsGiveUpTheirNames) {
  fw::RenderTarget first(2, 2);
  const uint32_t framebuffer = first.framebuffer;
  const uint32_t texture = first.colour.id;
  fw::RenderTarget second(std::move(first));
  EXPECT_EQ(first.framebuffer, 0u);
  EXPECT_EQ(first.colour.id, 0u);
  EXPECT_EQ(second.framebuffer, framebuffer);
  // The temporary's names replace the old ones, and the old texture and framebuffer must no longer
  // exist afterwards.
  second = fw::RenderTarget(3, 3);
  EXPECT_FALSE(fw::gl::glIsTexture(texture));
  EXPECT_FALSE(fw::gl::glIsFramebuffer(framebuffer));
  EXPECT_EQ(second.colour.width, 3);
}

}  // namespace
