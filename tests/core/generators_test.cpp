/*
 * Renders each map generator on the GPU and compares its bytes with a CPU reference computed in
 * doubles. It also checks the helpers that draw nothing: blur steps, shader source lookup, and
 * uniform packing with its error messages. Each reference fills an Expected grid of 0..1 values
 * per channel, and expectMap rounds those values to bytes, accepting either neighbouring byte only
 * where a value sits on a half. A blurred map is predicted by storing the first pass to bytes,
 * running the vertical pass, storing again and then running the horizontal pass. The last tests
 * drive a ShaderPipeline directly to see which of its GL objects survive runs of one size, of
 * another size, and runs that fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/generator_impl.h"
#include "core/gl_functions.h"
#include "core/map_generators.h"
#include "core/shader_pipeline.h"
#include "tests/core/gl_test_context.h"
#include "tests/message_of.h"

namespace {

using fwtest::messageOf;

// Builds the non-finite parameters whose packing must be refused.
const double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// CPU references, written in image terms from the generators' definitions.

// Expected channel values in 0..1 (before the 8-bit store) of a 4-channel map.
struct Expected {
  // Values are kept in row order with a texel's four channels side by side, so width and height
  // must match the image the reference is compared with.
  int width = 0, height = 0;
  std::vector<double> values;
  Expected(int w, int h) : width(w), height(h), values(static_cast<size_t>(w) * h * 4, 0.0) {}
  // Index example: with width 5, texel (2, 1), channel 3 is at (1 x 5 + 2) x 4 + 3 = 31.
  double& at(int x, int y, int c) { return values[(static_cast<size_t>(y) * width + x) * 4 + c]; }
  double get(int x, int y, int c) const {
    return values[(static_cast<size_t>(y) * width + x) * 4 + c];
  }
};

// Clamps before scaling, so out-of-range reference values saturate like an 8-bit store. It does
// not round, which leaves ties visible to isTie: 1.3 gives 255 and 0.5 gives 127.5.
double stored(double v) {
  return std::clamp(v, 0.0, 1.0) * 255.0;
}

// A value within this distance of a half is a tie that the GPU's rounding
// decides either way.
bool isTie(double scaled) {
  // Example: 127.5 is a tie, but 127.47 is not, since its fraction is 0.03 from a half.
  return std::abs(scaled - std::floor(scaled) - 0.5) < 0.02;
}

// The byte an 8-bit target stores; the test data keeps intermediate values
// away from ties so the reference is unambiguous.
uint8_t storedByte(double v) {
  const double s = stored(v);
  EXPECT_FALSE(isTie(s)) << "reference passes through a tie: " << s;
  // std::lround would round a half away from zero, but the EXPECT above already turns any tie that
  // reaches here into a test failure.
  return static_cast<uint8_t>(std::lround(s));
}

// The sizes are asserted first so the texel loop never reads outside either image. Only the first
// eight differing channels are reported, which keeps a failing log short while the count keeps
// rising.
void expectMap(const fw::Image& actual, const Expected& expected) {
  ASSERT_EQ(actual.width, expected.width);
  ASSERT_EQ(actual.height, expected.height);
  ASSERT_EQ(actual.channels, 4);
  int mismatches = 0;
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      for (int c = 0; c < 4; ++c) {
        const double s = stored(expected.get(x, y, c));
        const int got = actual.texel(x, y, c);
        // At a tie either the floor or the ceiling byte passes; elsewhere only the nearest byte
        // does.
        const bool ok = isTie(s) ? (got == static_cast<int>(std::floor(s)) ||
                                    got == static_cast<int>(std::ceil(s)))
                                 : got == std::lround(s);
        if (!ok && ++mismatches <= 8)
          ADD_FAILURE() << "texel (" << x << ", " << y << ") channel " << c << ": got " << got
                        << ", expected " << s;
      }
}

// Heights come from channel 0, and coordinates wrap on both axes: with w = 5, x = -1 becomes ((-1
// % 5) + 5) % 5 = 4, so the slope at an edge reads the opposite edge.
double heightAt(const fw::Image& rgba, int x, int y) {
  const int w = rgba.width, h = rgba.height;
  return rgba.texel(((x % w) + w) % w, ((y % h) + h) % h, 0) / 255.0;
}

Expected normalReference(const fw::Image& input, const fw::NormalUiParams& p) {
  // heightSource 1 takes channel 0 of the luminance image as height; any other value takes red of
  // the RGBA image.
  const fw::Image heights = p.heightSource == 1 ? fw::toLuminance(input) : fw::toRgba(input);
  // Computed in double and then narrowed to float, so the reference uses dz at the precision of
  // the float uniform that packNormalUniforms returns.
  const float dz = static_cast<float>((std::pow(2.0, p.level) + 1.0) / p.strength);
  // Sobel weights 1, 2, 1; Scharr 3, 10, 3.
  const double side = p.filter != 0 ? 3 : 1;
  const double mid = p.filter != 0 ? 10 : 2;
  Expected out(input.width, input.height);
  for (int y = 0; y < input.height; ++y)
    for (int x = 0; x < input.width; ++x) {
      double dx = 0, dy = 0;
      for (int k = -1; k <= 1; ++k) {
        const double weight = k == 0 ? mid : side;
        // dx sums right-minus-left differences over the rows above, at and below the texel. dy
        // sums below-minus-above differences over the three columns. Each is weighted side, mid,
        // side.
        dx += weight * (heightAt(heights, x + 1, y + k) - heightAt(heights, x - 1, y + k));
        dy += weight * (heightAt(heights, x + k, y + 1) - heightAt(heights, x + k, y - 1));
      }
      const double sh = p.invertHeight ? -1 : 1;
      // Slopes are in 0..1 height units and are scaled by 255 before they meet dz. Each invert
      // flag flips a sign, so setting both invertR and invertHeight cancels for red.
      const double nx = dx * (p.invertR ? -1 : 1) * sh * 255;
      const double ny = dy * (p.invertG ? -1 : 1) * sh * 255;
      const double length = std::sqrt(nx * nx + ny * ny + double(dz) * dz);
      out.at(x, y, 0) = nx / length * 0.5 + 0.5;
      out.at(x, y, 1) = ny / length * 0.5 + 0.5;
      // Without remapZ, blue is dz / length, so a flat area (nx = ny = 0) stores 1, which is 255.
      // The remapped value 1 x 0.5 + 0.5 gives the same.
      out.at(x, y, 2) = p.remapZ ? dz / length * 0.5 + 0.5 : dz / length;
      // Alpha is taken unchanged from the height image.
      out.at(x, y, 3) = heights.texel(x, y, 3) / 255.0;
    }
  return out;
}

// Converts the input to RGBA and hands the callback red, green and blue as 0..1 doubles to
// overwrite in place. Alpha is copied through untouched.
template <typename PerTexel>
Expected perTexel(const fw::Image& input, PerTexel f) {
  const fw::Image rgba = fw::toRgba(input);
  Expected out(input.width, input.height);
  for (int y = 0; y < input.height; ++y)
    for (int x = 0; x < input.width; ++x) {
      double rgb[3] = {rgba.texel(x, y, 0) / 255.0, rgba.texel(x, y, 1) / 255.0,
                       rgba.texel(x, y, 2) / 255.0};
      f(rgb);
      for (int c = 0; c < 3; ++c) out.at(x, y, c) = rgb[c];
      out.at(x, y, 3) = rgba.texel(x, y, 3) / 255.0;
    }
  return out;
}

Expected aoReference(const fw::Image& input, const fw::AoUiParams& p) {
  return perTexel(input, [&](double* rgb) {
    // g is 1 where red equals the mean, 0 at a distance of range, and negative beyond that, which
    // the next line turns into 0. Example: mean 0.5, range 0.5, red 0.75 gives g = 0.5, whose
    // square root is 0.707.
    double g = (p.range - std::abs(rgb[0] - p.mean)) / p.range;
    g = g > 0 ? std::sqrt(g) : 0;
    // Blends g toward 1 by 1 - strength. Strength 0 gives 1 whatever g is, hence the all-white map
    // below and, inverted, the all-black one. Strength 1.7 gives 1.7g - 0.7, which goes below 0
    // and is clamped when stored.
    double c = g + (1 - g) * (1 - p.strength);
    if (p.invert) c = 1 - c;
    rgb[0] = rgb[1] = rgb[2] = c;
  });
}

Expected specularReference(const fw::Image& input, const fw::SpecularUiParams& p) {
  return perTexel(input, [&](double* rgb) {
    double g = (p.range - std::abs(rgb[0] - p.mean)) / p.range;
    // Falloff 0 is a hard step and 2 is a square root; every other value is linear, matching the
    // packing of 5 and -1 to 1.
    if (p.falloff == 0)
      g = g > 0 ? 1 : 0;
    else if (p.falloff == 2)
      g = g > 0 ? std::sqrt(g) : 0;
    else
      g = g > 0 ? g : 0;
    // Strength scales the result with no clamp here; values outside 0..1 are clamped when stored.
    double c = g * p.strength;
    if (p.invert) c = 1 - c;
    rgb[0] = rgb[1] = rgb[2] = c;
  });
}

Expected displacementReference(const fw::Image& input, const fw::DisplacementUiParams& p) {
  return perTexel(input, [&](double* rgb) {
    // Contrast 0 gives factor 1, a plain copy. The default -0.5 gives 1/3, so 1 becomes 0.5 / 3 +
    // 0.5 = 0.667 (170) and 0 becomes 0.333 (85). Contrast -3 gives -0.5, which flips values about
    // 0.5, and 0.999 gives 1999, pushing nearly every value to a clamped end.
    const double factor = (p.contrast + 1) / (1 - p.contrast);
    for (int c = 0; c < 3; ++c) {
      rgb[c] = factor * (rgb[c] - 0.5) + 0.5;
      if (p.invert) rgb[c] = 1 - rgb[c];
    }
  });
}

// Nine symmetric weights that add up to 1 (0.051 + 0.0918 + 0.12245 + 0.1531 on each side, plus
// 0.1633 in the middle). So a pass over a line of one value leaves it unchanged, and a zero step
// returns the centre texel.
const double kTaps[9] = {0.051, 0.0918, 0.12245, 0.1531, 0.1633, 0.1531, 0.12245, 0.0918, 0.051};

// The texel a tap reads: texture coordinate of texel i plus k steps,
// wrapped once, then clamped to the edge as the texture is.
int tapIndex(int i, int n, int k, float step) {
  // Works in texture coordinates, with texel centres at (i + 0.5) / n. Example: i = 0, n = 8, k =
  // 1, step = -0.125 gives -0.0625, which wraps to 0.9375 and floors to texel 7.
  double c = (i + 0.5) / n + k * static_cast<double>(step);
  if (c < 0) c += 1;
  if (c >= 1) c -= 1;
  // Whatever the single wrap leaves outside the range, the clamp keeps the index within 0..n-1.
  return std::clamp(static_cast<int>(std::floor(c * n)), 0, n - 1);
}

// One 9-tap pass over a stored 4-channel image along x (horizontal) or
// along the texture's rows (vertical; the texture holds the image bottom
// row first).
Expected blurPass(const fw::Image& in, float step, bool horizontal) {
  Expected out(in.width, in.height);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (int k = -4; k <= 4; ++k) {
          int sx = x, sy = y;
          if (horizontal) {
            sx = tapIndex(x, in.width, k, step);
          } else {
            // Image row y is texture row height - 1 - y. The tap is taken in texture rows and
            // mapped back, so the vertical taps step in the texture's direction.
            const int row = in.height - 1 - y;
            sy = in.height - 1 - tapIndex(row, in.height, k, step);
          }
          sum += kTaps[k + 4] * in.texel(sx, sy, c) / 255.0;
        }
        const double centre = in.texel(x, y, c) / 255.0;
        // A positive step sharpens as 2 x centre minus the blurred sum, so a lone bright texel
        // rises above 1 and its neighbours drop below 0 before storing clamps them. Zero and
        // negative steps blur.
        out.at(x, y, c) = step > 0 ? 2 * centre - sum : sum;
      }
  return out;
}

// Rounds every value to a byte, so the next reference pass starts from bytes rather than from
// unrounded doubles. Any tie met here fails through storedByte.
fw::Image store(const Expected& e) {
  fw::Image image(e.width, e.height, 4);
  for (size_t i = 0; i < e.values.size(); ++i) image.pixels[i] = storedByte(e.values[i]);
  return image;
}

// First pass as given, then the vertical and horizontal passes.
Expected withBlur(const Expected& firstPass, fw::BlurSteps steps) {
  // The first pass and the vertical pass are each stored; the horizontal result stays in doubles
  // for expectMap to round.
  const fw::Image vertical = store(blurPass(store(firstPass), steps.vertical, false));
  return blurPass(vertical, steps.horizontal, true);
}

// ---------------------------------------------------------------------------
// Test images.

fw::Image rgbaImage(int w, int h, const std::function<void(int, int, uint8_t*)>& fill) {
  // fill receives a pointer to the four bytes of texel (x, y), in row order, and must set all of
  // them.
  fw::Image image(w, h, 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) fill(x, y, &image.pixels[(static_cast<size_t>(y) * w + x) * 4]);
  return image;
}

fw::Image flat(int w, int h, uint8_t value) {
  // One value on every colour channel with alpha 255; as a height field it has zero slope
  // everywhere.
  return rgbaImage(w, h, [&](int, int, uint8_t* t) { t[0] = t[1] = t[2] = value, t[3] = 255; });
}

// Uneven heights in red, other values in green and blue, alpha varying.
fw::Image bumpy(int w, int h) {
  return rgbaImage(w, h, [](int x, int y, uint8_t* t) {
    // Red has a product term, so both slopes change from texel to texel. Alpha falls by 20 per
    // column and 5 per row; for a 6 by 3 image its lowest value is 255 - 100 - 10 = 145.
    t[0] = static_cast<uint8_t>((x * 53 + y * 97 + x * y * 31) % 256);
    t[1] = static_cast<uint8_t>((x * 29 + y * 11) % 256);
    t[2] = static_cast<uint8_t>((x * 7 + y * 71) % 256);
    t[3] = static_cast<uint8_t>(255 - 20 * x - 5 * y);
  });
}

// SetUp fetches the test GL context before each test, and context() passes what fwtest::glContext
// returns to the generators.
class Generators : public ::testing::Test {
 protected:
  void SetUp() override { fwtest::glContext(); }
  fw::GLContext& context() { return fwtest::glContext(); }
};

// ---------------------------------------------------------------------------
// Steps, sources and packing.

TEST(BlurSteps, VerticalStepGoesByTheWidth) {
  // Each step is blurSharp divided by a size and by 5, with the vertical step using the width: 10
  // / 256 / 5 = 1/128 and 10 / 128 / 5 = 1/64. Both are exact in binary, so exact float comparison
  // holds.
  const fw::BlurSteps steps = fw::blurSteps(10, 256, 128);
  EXPECT_EQ(steps.vertical, 0.0078125f);
  EXPECT_EQ(steps.horizontal, 0.015625f);
  const fw::BlurSteps none = fw::blurSteps(0, 7, 9);
  EXPECT_EQ(none.vertical, 0.0f);
  EXPECT_EQ(none.horizontal, 0.0f);
  // A size of zero or below is refused even when blurSharp is nonzero, and the message gives width
  // by height.
  EXPECT_EQ(messageOf([] { fw::blurSteps(3, 0, 8); }), "invalid image size 0x8");
  EXPECT_EQ(messageOf([] { fw::blurSteps(3, 8, -2); }), "invalid image size 8x-2");
}

// Six program names times two stages make the twelve sources, and each must begin with the GLSL
// 330 core version line.
TEST(GeneratorShaderSource, TwelveSourcesByExactName) {
  for (const char* name : {"normal_map", "vertical_blur", "horizontal_blur", "ambient_occlusion",
                           "specular", "displacement"})
    for (const char* stage : {".vert", ".frag"}) {
      const char* source = fw::generatorShaderSource((std::string(name) + stage).c_str());
      ASSERT_NE(source, nullptr) << name << stage;
      EXPECT_EQ(std::string(source).rfind("#version 330 core", 0), 0u) << name << stage;
    }
  // Lookup is case sensitive and needs the stage suffix; a null name yields null.
  EXPECT_EQ(fw::generatorShaderSource("Normal_map.vert"), nullptr);
  EXPECT_EQ(fw::generatorShaderSource("normal_map"), nullptr);
  EXPECT_EQ(fw::generatorShaderSource(nullptr), nullptr);
}

TEST(PackUniforms, ChecksAndTheirMessages) {
  // Each builder returns a closure over a copied parameter set that packs at 4 by 4, so the cases
  // table can hold the closures as std::function.
  const auto normal = [](double strength, double level) {
    fw::NormalUiParams p;
    p.strength = strength;
    p.level = level;
    return [p] { fw::packNormalUniforms(p, 4, 4); };
  };
  const auto ao = [](double strength, double mean, double range) {
    fw::AoUiParams p;
    p.strength = strength, p.mean = mean, p.range = range;
    return [p] { fw::packAoUniforms(p, 4, 4); };
  };
  const auto specular = [](double strength, double mean, double range) {
    fw::SpecularUiParams p;
    p.strength = strength, p.mean = mean, p.range = range;
    return [p] { fw::packSpecularUniforms(p, 4, 4); };
  };
  const auto displacement = [](double contrast) {
    fw::DisplacementUiParams p;
    p.contrast = contrast;
    return [p] { fw::packDisplacementUniforms(p, 4, 4); };
  };
  struct Case {
    std::function<void()> pack;
    const char* message;
  };
  // Worked numbers: level 128 gives dz = 2^128 + 1, beyond the float range, and 129 / 1e-40
  // overflows too. The square of (2^66 + 1) / 2.5, about 8.7e38, also overflows. 129 / 1e300, and
  // the square of 129 / 1e30, fall to zero. A strength of 1e39 becomes inf and a range of 1e-50
  // becomes 0 as floats.
  const Case cases[] = {
      {normal(0, 7), "normal map strength must be > 0, got 0.000000"},
      {normal(-2.5, 7), "normal map strength must be > 0, got -2.500000"},
      {normal(std::nan(""), 7), "normal map strength must be finite, got nan"},
      {normal(2.5, kInf), "normal map level must be finite, got inf"},
      // Finite doubles whose float dz is not usable.
      {normal(1, 128), "normal map dz must be finite, got inf"},
      {normal(1e-40, 7), "normal map dz must be finite, got inf"},
      {normal(1e300, 7), "normal map dz must be > 0, got 0.000000"},
      // dz itself fits a float but its square, which the shader takes, does not.
      {normal(2.5, 128), "normal map dz squared must be finite, got inf"},
      {normal(2.5, 66), "normal map dz squared must be finite, got inf"},
      {normal(1e30, 7), "normal map dz squared must be > 0, got 0.000000"},
      {[] { fw::packNormalUniforms({}, 0, 4); }, "invalid image size 0x4"},
      {ao(kInf, 1, 1), "ao strength must be finite, got inf"},
      {ao(0.5, -kInf, 1), "ao mean must be finite, got -inf"},
      {ao(0.5, 1, 0), "ao range must be > 0, got 0.000000"},
      {ao(0.5, 1, std::nan("")), "ao range must be finite, got nan"},
      {ao(1e39, 1, 1), "ao strength must be finite, got inf"},
      {ao(0.5, 1, 1e-50), "ao range must be > 0, got 0.000000"},
      {specular(std::nan(""), 1, 1), "specular strength must be finite, got nan"},
      {specular(1, kInf, 1), "specular mean must be finite, got inf"},
      {specular(1, 1, -0.25), "specular range must be > 0, got -0.250000"},
      {displacement(kInf), "displacement contrast must be finite, got inf"},
      {displacement(1.0),
       "displacement contrast must be < 1 (the shader divides by 1 - contrast), got 1.000000"},
      {displacement(5),
       "displacement contrast must be < 1 (the shader divides by 1 - contrast), got 5.000000"},
      // Below 1 as a double, 1 as a float.
      {displacement(0.99999999),
       "displacement contrast must be < 1 (the shader divides by 1 - contrast), got 1.000000"},
  };
  // Each closure's message must match exactly, including the printed value.
  for (const Case& c : cases) EXPECT_EQ(messageOf(c.pack), c.message);
  // 0.999 stays below 1 after narrowing to float, so it packs without a throw, unlike 0.99999999.
  EXPECT_NO_THROW(displacement(0.999)());
}

TEST(PackUniforms, PackedValues) {
  // Default parameters pack dz to 51.6, Sobel type 0, no inversions, and dimensions of width,
  // height and 0.
  const fw::NormalUniforms n = fw::packNormalUniforms({}, 256, 128);
  EXPECT_FLOAT_EQ(n.dz, 51.6f);
  EXPECT_EQ(n.type, 0);
  EXPECT_EQ(n.invertR, 1.0f);
  EXPECT_EQ(n.invertG, 1.0f);
  EXPECT_EQ(n.invertH, 1.0f);
  EXPECT_EQ(n.heightOffset, 0);
  EXPECT_EQ(n.dimensions[0], 256.0f);
  EXPECT_EQ(n.dimensions[1], 128.0f);
  EXPECT_EQ(n.dimensions[2], 0.0f);

  fw::NormalUiParams p;
  p.filter = 7, p.invertR = p.invertG = p.invertHeight = p.remapZ = true, p.blurSharp = 10;
  const fw::NormalUniforms m = fw::packNormalUniforms(p, 256, 128);
  // filter 7 packs as type 1, just as any nonzero filter selects Scharr in the reference.
  EXPECT_EQ(m.type, 1);
  EXPECT_EQ(m.invertR, -1.0f);
  EXPECT_EQ(m.invertG, -1.0f);
  EXPECT_EQ(m.invertH, -1.0f);
  EXPECT_EQ(m.heightOffset, 1);
  // blurSharp 10 on 256 by 128 gives the same 1/128 and 1/64 as blurSteps does.
  EXPECT_EQ(m.steps.vertical, 0.0078125f);
  EXPECT_EQ(m.steps.horizontal, 0.015625f);

  // Falloffs 0 and 2 pass through; 5 and -1 pack as 1, the linear falloff in the reference.
  for (const auto& [falloff, packed] : {std::pair{0, 0}, {1, 1}, {2, 2}, {5, 1}, {-1, 1}}) {
    fw::SpecularUiParams s;
    s.falloff = falloff;
    EXPECT_EQ(fw::packSpecularUniforms(s, 4, 4).falloff, packed) << falloff;
  }
  // The specular map is never blurred or sharpened.
  const fw::SpecularUniforms specular = fw::packSpecularUniforms({}, 256, 128);
  EXPECT_EQ(specular.steps.vertical, 0.0f);
  EXPECT_EQ(specular.steps.horizontal, 0.0f);
  fw::AoUiParams a;
  a.invert = true, a.blurSharp = -5;
  EXPECT_EQ(fw::packAoUniforms(a, 8, 8).invert, 1.0f);
  // -5 on 8 by 8 gives -5 / 8 / 5 = -0.125: one texel per tap, negative for blur.
  EXPECT_EQ(fw::packAoUniforms(a, 8, 8).steps.horizontal, -0.125f);
  fw::DisplacementUiParams d;
  d.invert = true;
  EXPECT_EQ(fw::packDisplacementUniforms(d, 4, 4).invert, 1.0f);
  // With no contrast set, the packed value is -0.5, the default the displacement tests rely on.
  EXPECT_EQ(fw::packDisplacementUniforms(d, 4, 4).contrast, -0.5f);
}

// ---------------------------------------------------------------------------
// Maps rendered on the GPU against the references.

TEST_F(Generators, FlatHeightGivesTheUpNormal) {
  fw::NormalMapGenerator generator(context());
  for (const bool remapZ : {false, true}) {
    fw::NormalUiParams p;
    p.remapZ = remapZ;
    // nx and ny are 0, so red and green land on 0.5, and blue is 1 with or without remapZ.
    const fw::Image map = generator.generate(flat(4, 3, 90), p);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        // 0.5 x 255 is a tie the GPU rounds either way.
        EXPECT_TRUE(map.texel(x, y, 0) == 127 || map.texel(x, y, 0) == 128);
        EXPECT_TRUE(map.texel(x, y, 1) == 127 || map.texel(x, y, 1) == 128);
        EXPECT_EQ(map.texel(x, y, 2), 255);
        EXPECT_EQ(map.texel(x, y, 3), 255);
      }
  }
}

TEST_F(Generators, HighestAcceptedLevelStillGivesTheUpNormal) {
  fw::NormalMapGenerator generator(context());
  fw::NormalUiParams p;
  // At level 65 with the default strength, packing still accepts dz and its square, and the flat
  // map keeps blue at 255.
  p.level = 65;
  const fw::Image map = generator.generate(flat(2, 2, 90), p);
  EXPECT_EQ(map.texel(1, 1, 2), 255);
}

TEST_F(Generators, RampRisingToTheRightTiltsRed) {
  fw::NormalMapGenerator generator(context());
  const fw::Image ramp = rgbaImage(8, 2, [](int x, int, uint8_t* t) {
    // Height rises 20 per column, so column 3 reads 40 on its left and 80 on its right, away from
    // the wrap from 140 back to 0.
    t[0] = t[1] = t[2] = static_cast<uint8_t>(20 * x), t[3] = 255;
  });
  fw::NormalUiParams p;
  const fw::Image up = generator.generate(ramp, p);
  expectMap(up, normalReference(ramp, p));
  // A rise to the right gives a positive dx, so red goes above the middle; invertR flips it below.
  EXPECT_GT(up.texel(3, 0, 0), 128);
  p.invertR = true;
  const fw::Image inverted = generator.generate(ramp, p);
  expectMap(inverted, normalReference(ramp, p));
  EXPECT_LT(inverted.texel(3, 0, 0), 128);
}

TEST_F(Generators, NormalVariantsMatchTheReference) {
  fw::NormalMapGenerator generator(context());
  const fw::Image image = bumpy(5, 4);
  // Two columns of 0 beside two of 255: slopes only in x, wrapping.
  const fw::Image step = rgbaImage(
      4, 3, [](int x, int, uint8_t* t) { t[0] = t[1] = t[2] = x < 2 ? 0 : 255, t[3] = 255; });
  struct Case {
    const char* what;
    std::function<void(fw::NormalUiParams&)> change;
  };
  // Each case changes one or two parameters from the defaults and is checked on both the uneven
  // image and the wrapping step.
  const Case cases[] = {
      {"defaults", [](fw::NormalUiParams&) {}},
      {"scharr", [](fw::NormalUiParams& p) { p.filter = 1; }},
      {"invert green", [](fw::NormalUiParams& p) { p.invertG = true; }},
      {"invert height", [](fw::NormalUiParams& p) { p.invertHeight = true; }},
      {"remap z", [](fw::NormalUiParams& p) { p.remapZ = true; }},
      {"luminance", [](fw::NormalUiParams& p) { p.heightSource = 1; }},
      {"low level, strong", [](fw::NormalUiParams& p) { p.level = 2, p.strength = 9; }},
  };
  for (const Case& c : cases) {
    fw::NormalUiParams p;
    c.change(p);
    SCOPED_TRACE(c.what);
    expectMap(generator.generate(image, p), normalReference(image, p));
    expectMap(generator.generate(step, p), normalReference(step, p));
  }
  // Rows of different heights: the y slope is the lower row minus the upper.
  const fw::Image rows = rgbaImage(3, 4, [](int, int y, uint8_t* t) {
    // At row 1 the rows below and above read 80 and 0, a positive dy, so green is expected above
    // 128.
    t[0] = t[1] = t[2] = static_cast<uint8_t>(40 * y), t[3] = 255;
  });
  const fw::Image map = generator.generate(rows, {});
  expectMap(map, normalReference(rows, {}));
  EXPECT_GT(map.texel(1, 1, 1), 128);
}

TEST_F(Generators, AmbientOcclusionMatchesTheReference) {
  fw::AoGenerator generator(context());
  const fw::Image image = bumpy(6, 3);
  struct Case {
    const char* what;
    std::function<void(fw::AoUiParams&)> change;
  };
  const Case cases[] = {
      {"defaults", [](fw::AoUiParams&) {}},
      {"inverted", [](fw::AoUiParams& p) { p.invert = true; }},
      {"narrow range about the middle", [](fw::AoUiParams& p) { p.mean = 0.4, p.range = 0.3; }},
      {"strong", [](fw::AoUiParams& p) { p.strength = 1.7; }},
  };
  for (const Case& c : cases) {
    fw::AoUiParams p;
    c.change(p);
    SCOPED_TRACE(c.what);
    expectMap(generator.generate(image, p), aoReference(image, p));
  }
  fw::AoUiParams none;
  // Strength 0 makes every colour channel 1, so the plain map is white and the inverted one black,
  // while alpha still comes from the input.
  none.strength = 0;
  const fw::Image white = generator.generate(image, none);
  none.invert = true;
  const fw::Image black = generator.generate(image, none);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(white.texel(x, y, 0), 255);
      EXPECT_EQ(black.texel(x, y, 0), 0);
      EXPECT_EQ(black.texel(x, y, 3), image.texel(x, y, 3));
    }
}

TEST_F(Generators, SpecularMatchesTheReference) {
  fw::SpecularGenerator generator(context());
  const fw::Image image = bumpy(6, 3);
  // Falloff 5 checks that an unlisted value renders as the linear falloff; the last check runs the
  // default parameters.
  for (const int falloff : {0, 1, 2, 5})
    for (const bool invert : {false, true}) {
      fw::SpecularUiParams p;
      p.falloff = falloff;
      p.invert = invert;
      p.mean = 0.6;
      p.range = 0.5;
      p.strength = 0.8;
      SCOPED_TRACE("falloff " + std::to_string(falloff) + (invert ? " inverted" : ""));
      expectMap(generator.generate(image, p), specularReference(image, p));
    }
  expectMap(generator.generate(image, {}), specularReference(image, {}));
}

TEST_F(Generators, DisplacementMatchesTheReference) {
  fw::DisplacementGenerator generator(context());
  const fw::Image image = bumpy(6, 3);
  // Covers the default, an exact copy, a raised contrast, a value just below the accepted limit,
  // and a negative factor.
  for (const double contrast : {-0.5, 0.0, 0.6, 0.999, -3.0})
    for (const bool invert : {false, true}) {
      fw::DisplacementUiParams p;
      p.contrast = contrast;
      p.invert = invert;
      SCOPED_TRACE(std::to_string(contrast) + (invert ? " inverted" : ""));
      expectMap(generator.generate(image, p), displacementReference(image, p));
    }
  // The default contrast of -0.5 maps 255 to about 170 and 0 to about 85.
  const fw::Image ends = rgbaImage(
      2, 1, [](int x, int, uint8_t* t) { t[0] = t[1] = t[2] = x == 0 ? 255 : 0, t[3] = 255; });
  const fw::Image map = generator.generate(ends, {});
  EXPECT_EQ(map.texel(0, 0, 0), 170);
  EXPECT_EQ(map.texel(1, 0, 0), 85);
}

TEST_F(Generators, ChecksFailBeforeTheGpuAndLeaveTheGeneratorUsable) {
  fw::DisplacementGenerator generator(context());
  fw::DisplacementUiParams bad;
  bad.contrast = 1;
  // Only the start of the message is compared. After the refusal the same generator still renders,
  // giving 170 for a white input at the default contrast.
  EXPECT_EQ(messageOf([&] {
              generator.generate(flat(2, 2, 9), bad);
            }).rfind("displacement contrast must be < 1", 0),
            0u);
  EXPECT_EQ(generator.generate(flat(2, 2, 255), {}).texel(1, 1, 0), 170);
  fw::Image broken(2, 2, 4);
  // Dropping one byte leaves 15 bytes for a 2 by 2 by 4 image that needs 16; each shape message
  // names the generator's input.
  broken.pixels.pop_back();
  EXPECT_EQ(messageOf([&] { generator.generate(broken, {}); }),
            "displacement input: 2x2x4 image needs 16 bytes of pixels, has 15");
  fw::NormalMapGenerator normal(context());
  EXPECT_EQ(messageOf([&] { normal.generate(fw::Image(), {}); }),
            "normal map input: invalid image shape 0x0x0");
  fw::AoGenerator ao(context());
  EXPECT_EQ(messageOf([&] { ao.generate(fw::Image(), {}); }),
            "ambient occlusion input: invalid image shape 0x0x0");
  fw::SpecularGenerator specular(context());
  EXPECT_EQ(messageOf([&] { specular.generate(fw::Image(), {}); }),
            "specular input: invalid image shape 0x0x0");
}

// ---------------------------------------------------------------------------
// The blur passes, seen through the displacement map at contrast 0 (which
// copies its input).

fw::DisplacementUiParams copyWithBlur(int blurSharp) {
  fw::DisplacementUiParams p;
  // Contrast 0 gives factor 1, so the map equals its input and only the blur passes change it.
  p.contrast = 0;
  p.blurSharp = blurSharp;
  return p;
}

// One bright column at the right edge; alpha marks another column.
fw::Image columnPattern(int w, int h) {
  return rgbaImage(w, h, [w](int x, int, uint8_t* t) {
    t[0] = t[1] = t[2] = x == w - 1 ? 255 : 0;
    // Colour is 255 only in the last column, while alpha marks column 2, so colour and alpha test
    // different positions along the blurred row.
    t[3] = x == 2 ? 255 : 60;
  });
}

TEST_F(Generators, BlurWrapsAcrossTheRightEdge) {
  fw::DisplacementGenerator generator(context());
  const fw::Image image = columnPattern(8, 8);
  // -5 on an 8 by 8 image is a step of -0.125, exactly one texel per tap.
  const fw::DisplacementUiParams p = copyWithBlur(-5);
  const fw::Image map = generator.generate(image, p);
  expectMap(map, withBlur(displacementReference(image, p), fw::blurSteps(-5, 8, 8)));
  // The left column takes the right edge's column through its first tap.
  EXPECT_EQ(map.texel(0, 3, 0), 39);  // 0.1531 x 255
  // Texel 6 reads column 7 only through its neighbouring tap, and texel 7 only through its centre
  // tap.
  EXPECT_EQ(map.texel(6, 3, 0), 39);
  EXPECT_EQ(map.texel(7, 3, 0), 42);  // 0.1633 x 255
}

TEST_F(Generators, PositiveBlurSharpSharpens) {
  // Rows of one value each leave only the vertical pass at work, columns of
  // one value only the horizontal one, so each is checked on its own.
  fw::DisplacementGenerator generator(context());
  const fw::DisplacementUiParams p = copyWithBlur(5);
  // On 8 by 8, blurSharp 5 gives steps of +0.125, one texel each.
  const fw::BlurSteps steps = fw::blurSteps(5, 8, 8);
  const fw::Image rows = rgbaImage(8, 8, [](int, int y, uint8_t* t) {
    t[0] = static_cast<uint8_t>(y * 30 + 10);
    t[1] = static_cast<uint8_t>(y == 4 ? 200 : 100);
    t[2] = static_cast<uint8_t>(y == 0 ? 255 : 0);
    t[3] = static_cast<uint8_t>(255 - y * 9);
  });
  // Each row holds one value, and the taps add to 1, so the horizontal pass leaves the rows
  // unchanged and only the vertical pass is predicted.
  expectMap(generator.generate(rows, p), blurPass(rows, steps.vertical, false));
  const fw::Image columns = columnPattern(8, 8);
  const fw::Image map = generator.generate(columns, p);
  expectMap(map, blurPass(columns, steps.horizontal, true));
  EXPECT_EQ(map.texel(7, 0, 0), 255);  // 2 x 1 - 0.1633, clamped
  EXPECT_EQ(map.texel(0, 0, 0), 0);    // 0 - 0.1531, clamped
}

TEST_F(Generators, BlurAxesOfANonSquareImage) {
  // 10 x 2 with blurSharp -2: the vertical step is 2 / 10 / 5 = 0.04 of the
  // height (all taps in the texel's own row) and the horizontal step
  // 2 / 2 / 5 = 0.2 of the width (two texels per tap).
  fw::DisplacementGenerator generator(context());
  const fw::Image image = rgbaImage(10, 2, [](int x, int y, uint8_t* t) {
    t[0] = static_cast<uint8_t>(y == 0 ? 25 * x : 250 - 25 * x);
    t[1] = static_cast<uint8_t>(x == 3 ? 200 : 10);
    t[2] = static_cast<uint8_t>(y == 0 ? 255 : 0);
    t[3] = 255;
  });
  const fw::DisplacementUiParams p = copyWithBlur(-2);
  const fw::BlurSteps steps = fw::blurSteps(-2, 10, 2);
  const fw::Image map = generator.generate(image, p);
  expectMap(map, withBlur(displacementReference(image, p), steps));
  // The rows never mix, so blue stays 255 in the top row and 0 below.
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(map.texel(x, 0, 2), 255);
    EXPECT_EQ(map.texel(x, 1, 2), 0);
  }
  // Green spreads in steps of two texels: even columns never see column 3.
  EXPECT_EQ(map.texel(4, 0, 1), 10);
  EXPECT_GT(map.texel(5, 0, 1), 10);
}

TEST_F(Generators, AoBlursLikeTheOthers) {
  fw::AoGenerator generator(context());
  const fw::Image image = columnPattern(8, 4);
  fw::AoUiParams p;
  p.strength = 1;
  p.blurSharp = -5;
  const fw::Image map = generator.generate(image, p);
  const fw::Image first = store(aoReference(image, p));
  const fw::BlurSteps steps = fw::blurSteps(-5, 8, 4);
  // The AO first pass is stored, blurred vertically, stored again and blurred horizontally, the
  // same sequence withBlur applies.
  expectMap(map, blurPass(store(blurPass(first, steps.vertical, false)), steps.horizontal, true));
}

// ---------------------------------------------------------------------------
// The shared run and its GL objects.

struct ObjectNames {
  // GL names of the input texture, the first and third targets' framebuffers, and the third
  // target's colour texture. Equal names across runs mean the objects were kept.
  uint32_t input, target1, target3, texture3;
  bool operator==(const ObjectNames& o) const {
    return input == o.input && target1 == o.target1 && target3 == o.target3 &&
           texture3 == o.texture3;
  }
};

ObjectNames namesOf(const fw::ShaderPipeline& pipeline) {
  // The second target is not recorded here; the test reads its framebuffer directly.
  return {pipeline.input.id, pipeline.targets[0].framebuffer, pipeline.targets[2].framebuffer,
          pipeline.targets[2].colour.id};
}

TEST_F(Generators, TargetsAreReusedForOneSizeAndRemadeForAnother) {
  fw::ShaderPipeline pipeline;
  fw::Program program = fw::generatorProgram("displacement");
  const auto uniforms = [](fw::Program& p) {
    p.setFloat("invert", 0);
    p.setFloat("contrast", 0);
    p.setFloat("flipY", 0);
  };
  const fw::BlurSteps blur{-0.1f, -0.1f};
  // A new pipeline has made no input texture yet.
  EXPECT_EQ(pipeline.input.id, 0u);
  const fw::Image small = bumpy(4, 4);
  // Displacement at contrast 0 with no blur must return the input bytes unchanged.
  EXPECT_EQ(pipeline.run(small, program, "tHeight", uniforms, {}).pixels, small.pixels);
  const ObjectNames unblurred = namesOf(pipeline);
  EXPECT_NE(unblurred.input, 0u);
  EXPECT_NE(unblurred.target1, 0u);
  // The blur passes' targets wait for a run that blurs.
  EXPECT_EQ(unblurred.target3, 0u);
  EXPECT_EQ(pipeline.targets[1].framebuffer, 0u);
  // Steps of -0.1 blur, so this run must make the blur targets while keeping the input and first
  // target from the unblurred run.
  pipeline.run(small, program, "tHeight", uniforms, blur);
  const ObjectNames first = namesOf(pipeline);
  EXPECT_EQ(first.input, unblurred.input);
  EXPECT_EQ(first.target1, unblurred.target1);
  EXPECT_NE(first.texture3, 0u);

  const fw::Image other = bumpy(4, 2);
  EXPECT_EQ(pipeline.run(other, program, "tHeight", uniforms, {}).pixels, other.pixels);
  // A new size replaces the input texture and first target and deletes the old textures, which
  // glIsTexture then reports as gone.
  EXPECT_NE(pipeline.input.id, first.input);
  EXPECT_NE(pipeline.targets[0].framebuffer, first.target1);
  EXPECT_FALSE(fw::gl::glIsTexture(first.input));
  EXPECT_FALSE(fw::gl::glIsTexture(first.texture3));
  EXPECT_EQ(pipeline.targets[2].framebuffer, 0u) << "targets of the old size are not kept";
  pipeline.run(other, program, "tHeight", uniforms, blur);
  const ObjectNames second = namesOf(pipeline);
  EXPECT_NE(second.texture3, 0u);
  EXPECT_EQ(pipeline.targets[1].colour.height, 2);
  EXPECT_EQ(pipeline.targets[2].colour.height, 2);

  pipeline.run(other, program, "tHeight", uniforms, {});
  pipeline.run(other, program, "tHeight", uniforms, blur);
  EXPECT_TRUE(namesOf(pipeline) == second);

  // A failing run resets the state and keeps the objects for the next run.
  EXPECT_EQ(messageOf([&] {
              // Setting a float uniform as an int throws from inside run.
              pipeline.run(other, program, "tHeight",
                           [](fw::Program& p) { p.setInt("contrast", 1); }, {});
            }),
            "program 'displacement': uniform 'contrast' is float, not int");
  GLint bound = -1;
  fw::gl::glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  // After the throw, the framebuffer binding is back to 0.
  EXPECT_EQ(bound, 0);
  EXPECT_TRUE(namesOf(pipeline) == second);
  // An empty uniforms function throws std::bad_function_call. The next run with real uniforms
  // still copies the image, and the object names are unchanged.
  EXPECT_THROW(pipeline.run(other, program, "tHeight", {}, {}), std::bad_function_call);
  EXPECT_EQ(pipeline.run(other, program, "tHeight", uniforms, {}).pixels, other.pixels);
  EXPECT_TRUE(namesOf(pipeline) == second);

  EXPECT_EQ(messageOf([&] { pipeline.run(fw::Image(), program, "tHeight", uniforms, {}); }),
            "ShaderPipeline::run: invalid image shape 0x0x0");
}

// Steps of 0 skip the two blur passes. With steps too small to leave the
// texel the passes run and must give the same map: the skip changes no texel.
TEST_F(Generators, SkippedBlurPassesGiveWhatThePassesGive) {
  fw::ShaderPipeline pipeline;
  for (const char* name : {"normal_map", "ambient_occlusion", "displacement"}) {
    SCOPED_TRACE(name);
    fw::Program program = fw::generatorProgram(name);
    // Every uniform in this list that the program has is set to 0.5, and dimensions to the image
    // size, so the three programs can share one setter.
    const auto uniforms = [](fw::Program& p) {
      for (const char* uniform : {"invert", "contrast", "flipY", "range", "strength", "mean", "dz",
                                  "invertR", "invertG", "invertH"})
        if (p.hasUniform(uniform)) p.setFloat(uniform, 0.5f);
      if (p.hasUniform("dimensions")) p.setVec3("dimensions", 37, 23, 0);
    };
    const fw::Image image = bumpy(37, 23);
    // The normal map program samples its input under a different name.
    const std::string sampler = std::string(name) == "normal_map" ? "tHeightMap" : "tHeight";
    const fw::Image skipped = pipeline.run(image, program, sampler, uniforms, {});
    // Steps of -1e-9 are nonzero, so both passes run. Four taps move a coordinate by under 4e-9,
    // which stays inside the texel, and with weights adding up to 1 each pass returns the centre.
    const fw::Image passed = pipeline.run(image, program, sampler, uniforms, {-1e-9f, -1e-9f});
    EXPECT_TRUE(skipped.pixels == passed.pixels);
  }
}

TEST_F(Generators, UnknownProgramNamesHaveNoSource) {
  // The refusal names the vertex stage's file.
  EXPECT_EQ(messageOf([] { fw::generatorProgram("nope"); }), "no shader source for nope.vert");
}

TEST_F(Generators, GeneratorsMoveAndDestroyCleanly) {
  fw::SpecularGenerator first(context());
  fw::SpecularGenerator second(std::move(first));
  // The moved-from generator is given a fresh one, and both the moved-to and the reassigned
  // generator must still render a 2 by 2 map.
  first = fw::SpecularGenerator(context());
  EXPECT_EQ(second.generate(flat(2, 2, 255), {}).texel(0, 0, 0), 255);
  EXPECT_EQ(first.generate(flat(2, 2, 255), {}).texel(0, 0, 0), 255);
}

}  // namespace
