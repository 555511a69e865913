/*
 * Tests fw::Pipeline, which derives nine numbered nodes from one source image and on run()
 * recomputes only those whose inputs or parameters changed, returning their numbers. From the
 * checks here, node 0 is the detected gutter mask, 1 a report with no image, 2 the filled source,
 * 3 grey, 4 normal, 5 AO, 6 specular, 7 specular mask and 8 displacement. Outputs stay at the same
 * address until their node is redone. A node that fails leaves the others updated. Every map must
 * equal what its generator makes when run on its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/map_generators.h"
#include "core/pipeline.h"
#include "tests/core/gl_test_context.h"
#include "tests/message_of.h"

namespace {

using fw::Image;
using fw::PipelineParams;
using Nodes = std::vector<int32_t>;

// Every node number, as returned by a run that recomputes everything.
const Nodes kAllNodes = {0, 1, 2, 3, 4, 5, 6, 7, 8};

// A small grey ramp with a dark ring, so every node has work to do.
Image testSource(int32_t side, uint8_t shift = 0) {
  Image image(side, side, 3);
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      const bool ring = x == 0 || y == 0 || x == side - 1 || y == side - 1;
      // Interior texels rise by 8 per column from 60 plus shift; for example, x = 5 with shift 0
      // gives 100. The uint8 cast wraps anything past 255.
      const auto v = static_cast<uint8_t>(ring ? 0 : 60 + x * 8 + shift);
      for (int32_t c = 0; c < 3; ++c) image.at(x, y, c) = v;
    }
  return image;
}

// Runs f and returns the message of the std::exception it throws, so tests can compare messages
// exactly.
std::string errorOf(const std::function<void()>& f) {
  return fwtest::messageOf<std::exception>(f);
}

class PipelineTest : public ::testing::Test {
 protected:
  // One pipeline serves the whole suite, built on the shared test GL context and deleted after the
  // last test. Each test therefore inherits the previous one's state until SetUp resets it.
  static void SetUpTestSuite() { pipeline_ = new fw::Pipeline(fwtest::glContext()); }
  static void TearDownTestSuite() {
    delete pipeline_;
    pipeline_ = nullptr;
  }
  // A fresh state on the shared pipeline (building one compiles every shader).
  void SetUp() override {
    pipeline_->setParams(PipelineParams{});
    pipeline_->setMask(std::nullopt);
    // The counter gives each test a source unlike the previous test's. The run below then
    // recomputes every node, so each test starts with all outputs current, default parameters and
    // no mask.
    pipeline_->setSource(testSource(16, static_cast<uint8_t>(++sourceShift_)));
    pipeline_->run();
  }
  static fw::Pipeline* pipeline_;
  static int sourceShift_;
};

fw::Pipeline* PipelineTest::pipeline_ = nullptr;
int PipelineTest::sourceShift_ = 0;

TEST(Pipeline, FirstRunComputesEverythingAndASecondRunNothing) {
  fw::Pipeline pipeline(fwtest::glContext());
  EXPECT_EQ(pipeline.run(), Nodes{}) << "no source yet";
  EXPECT_EQ(errorOf([&] { pipeline.output(4); }), "Pipeline::output: node has no output yet");
  EXPECT_EQ(errorOf([&] { pipeline.output(1); }),
            "Pipeline::output: the report has no image; use report()");
  EXPECT_FALSE(pipeline.hasOutput(1));

  // False here because there was no mask to drop; it returns true when a mask no longer fits the
  // new source.
  EXPECT_FALSE(pipeline.setSource(testSource(16)));
  EXPECT_EQ(pipeline.run(), kAllNodes);
  std::vector<const Image*> before;
  // Node 1 is the report and has no image, so its slot holds nullptr. The addresses are compared
  // after a run that recomputes nothing.
  for (int32_t node : kAllNodes) before.push_back(node == 1 ? nullptr : &pipeline.output(node));
  EXPECT_TRUE(pipeline.hasOutput(1));
  EXPECT_EQ(errorOf([&] { pipeline.output(1); }),
            "Pipeline::output: the report has no image; use report()");
  EXPECT_EQ(pipeline.run(), Nodes{});
  for (int32_t node : kAllNodes) {
    if (node == 1) continue;
    EXPECT_EQ(&pipeline.output(node), before[static_cast<size_t>(node)]);
  }

  // Gutters off: the filled node is the source itself.
  EXPECT_EQ(pipeline.sharedOutput(2).get(), pipeline.source().get());
  // The game's style inverts red and green: a ramp rising to the right
  // gives red below the middle; a flat area gives blue at the top.
  const Image& normal = pipeline.output(4);
  EXPECT_EQ(normal.channels, 4);
  EXPECT_LT(normal.texel(8, 8, 0), 120);
  EXPECT_EQ(normal.texel(8, 8, 3), 255);
}

struct ChangeCase {
  const char* name;
  std::function<void(PipelineParams&)> base;
  std::function<void(PipelineParams&)> change;
  Nodes expected;
};

// Each case runs its base parameters, then its changed ones, and expects exactly the recomputed
// node list. AO settings touch only 5; specular mean feeds both 6 and 7, while invert reaches only
// 6. With gutters off, the threshold redoes only detection and report (0, 1) and edgeBand redoes
// nothing.
TEST_F(PipelineTest, EachChangeRecomputesOnlyWhatItTouches) {
  auto none = [](PipelineParams&) {};
  auto gutterOn = [](PipelineParams& p) { p.gutter.enabled = true; };
  const std::vector<ChangeCase> cases = {
      {"nothing", none, none, {}},
      {"ao.strength", none, [](PipelineParams& p) { p.ao.strength = 0.9; }, {5}},
      {"ao.blurSharp", none, [](PipelineParams& p) { p.ao.blurSharp = -2; }, {5}},
      {"specular.mean", none, [](PipelineParams& p) { p.specular.mean = 0.5; }, {6, 7}},
      {"specular.falloff", none, [](PipelineParams& p) { p.specular.falloff = 2; }, {6, 7}},
      {"specular.invert", none, [](PipelineParams& p) { p.specular.invert = true; }, {6}},
      {"hexrallyStyle", none, [](PipelineParams& p) { p.hexrallyStyle = false; }, {4}},
      {"normal.level", none, [](PipelineParams& p) { p.normal.level = 6.0; }, {4}},
      {"normal.heightSource", none, [](PipelineParams& p) { p.normal.heightSource = 1; }, {4}},
      {"displacement.contrast",
       none,
       [](PipelineParams& p) { p.displacement.contrast = 0.2; },
       {8}},
      {"threshold, gutters off",
       none,
       [](PipelineParams& p) { p.gutter.options.threshold = 20; },
       {0, 1}},
      {"fraction, gutters off",
       none,
       [](PipelineParams& p) { p.gutter.options.minEnclosedFraction = 0.5; },
       {0, 1}},
      {"edgeBand, gutters off", none, [](PipelineParams& p) { p.gutter.edgeBand = 3; }, {}},
      {"gutters on", none, gutterOn, {2, 3, 4, 5, 6, 7, 8}},
      {"threshold, gutters on", gutterOn,
       [](PipelineParams& p) {
         // changed starts from default parameters, not from base, so these cases set enabled
         // again; without it the change would also turn gutters off.
         p.gutter.enabled = true;
         p.gutter.options.threshold = 20;
       },
       kAllNodes},
      {"edgeBand, gutters on",
       gutterOn,
       [](PipelineParams& p) {
         p.gutter.enabled = true;
         p.gutter.edgeBand = 3;
       },
       {2, 3, 4, 5, 6, 7, 8}},
  };
  for (const ChangeCase& c : cases) {
    PipelineParams base;
    c.base(base);
    pipeline_->setParams(base);
    pipeline_->run();
    PipelineParams changed;
    c.change(changed);
    pipeline_->setParams(changed);
    EXPECT_EQ(pipeline_->run(), c.expected) << c.name;
  }
}

TEST_F(PipelineTest, SourceAndMaskChanges) {
  pipeline_->setSource(testSource(16, 99));
  EXPECT_EQ(pipeline_->run(), kAllNodes);
  Image userMask(16, 16, 4);
  userMask.pixels.assign(userMask.pixels.size(), 255);
  pipeline_->setMask(userMask);
  // An all-255 user mask replaces detection: node 0 and the report change, but with gutters off
  // nothing downstream reads the mask.
  EXPECT_EQ(pipeline_->run(), (Nodes{0, 1})) << "gutters off: the maps keep the source";
  ASSERT_TRUE(pipeline_->report().has_value());
  EXPECT_TRUE(pipeline_->report()->userMask);
  // With a user mask the detection settings do not matter.
  PipelineParams p;
  p.gutter.options.threshold = 40;
  pipeline_->setParams(p);
  // Only the report is redone, since the user mask stands in for detection and node 0 is kept.
  EXPECT_EQ(pipeline_->run(), (Nodes{1}));
  pipeline_->setMask(std::nullopt);
  EXPECT_EQ(pipeline_->run(), (Nodes{0, 1}));
}

TEST_F(PipelineTest, AFailedNodeLeavesTheOthersUpdated) {
  const auto oldNormal = pipeline_->sharedOutput(4);
  const uint64_t aoRuns = pipeline_->recomputeCount(5);
  PipelineParams p;
  p.normal.strength = 0.0;
  p.ao.strength = 0.0;
  pipeline_->setParams(p);
  // run() throws the normal node's error, yet AO, which accepts strength 0, has still been
  // recomputed exactly once.
  EXPECT_EQ(errorOf([] { pipeline_->run(); }), "normal map strength must be > 0, got 0.000000");
  EXPECT_TRUE(pipeline_->hasOutput(4));
  // The failed node keeps its last good map as the same shared object.
  EXPECT_EQ(pipeline_->sharedOutput(4), oldNormal);
  EXPECT_EQ(pipeline_->recomputeCount(5), aoRuns + 1);
  EXPECT_EQ(pipeline_->output(5).texel(3, 3, 0), 255) << "AO strength 0 is white";
  // What the failed run did recompute is still there to be shown.
  const Nodes& recomputed = pipeline_->recomputed();
  EXPECT_NE(std::find(recomputed.begin(), recomputed.end(), 5), recomputed.end());
  EXPECT_EQ(std::find(recomputed.begin(), recomputed.end(), 4), recomputed.end());

  // The failed node is retried on every run until its parameters are fixed.
  EXPECT_EQ(errorOf([] { pipeline_->run(); }), "normal map strength must be > 0, got 0.000000");
  // Back to the strength of the kept map: nothing to redo.
  p.normal.strength = 2.5;
  pipeline_->setParams(p);
  EXPECT_EQ(pipeline_->run(), Nodes{});
  // A strength that differs from the kept map's redoes node 4 alone.
  p.normal.strength = 2.0;
  pipeline_->setParams(p);
  EXPECT_EQ(pipeline_->run(), (Nodes{4}));

  p.ao.mean = std::numeric_limits<double>::quiet_NaN();
  pipeline_->setParams(p);
  // NaN fails the AO finiteness check, and fails it the same way on a repeated run.
  EXPECT_EQ(errorOf([] { pipeline_->run(); }), "ao mean must be finite, got nan");
  EXPECT_EQ(errorOf([] { pipeline_->run(); }), "ao mean must be finite, got nan");
}

TEST_F(PipelineTest, TheFirstErrorIsReported) {
  PipelineParams p;
  p.normal.strength = 0.0;
  p.displacement.contrast = 1.0;
  pipeline_->setParams(p);
  // With a second parameter changed as well, the message thrown is the normal map's.
  EXPECT_EQ(errorOf([] { pipeline_->run(); }), "normal map strength must be > 0, got 0.000000");
}

TEST(Pipeline, MaskOfAnotherSize) {
  fw::Pipeline pipeline(fwtest::glContext());
  pipeline.setSource(testSource(128));
  pipeline.setMask(Image(64, 64, 4));
  // The size mismatch is reported only when run() uses the mask.
  EXPECT_EQ(errorOf([&] { pipeline.run(); }),
            "Pipeline: supplied mask 64x64 does not match source 128x128");
  // Detection and report fail with the mask, yet with gutters off nodes 2 to 8 are still built
  // from the unfilled source.
  EXPECT_FALSE(pipeline.hasOutput(0));
  EXPECT_FALSE(pipeline.report().has_value());
  for (int32_t node = 2; node <= 8; ++node)
    EXPECT_TRUE(pipeline.hasOutput(node)) << "gutters off: maps from the unfilled source";

  PipelineParams p;
  p.gutter.enabled = true;
  pipeline.setParams(p);
  EXPECT_EQ(errorOf([&] { pipeline.run(); }),
            "Pipeline: supplied mask 64x64 does not match source 128x128");

  // A source of a size the old mask cannot match drops the mask, which setSource signals by
  // returning true. The next run then redoes everything.
  EXPECT_TRUE(pipeline.setSource(testSource(32))) << "the mask no longer fits";
  EXPECT_FALSE(pipeline.mask().has_value());
  EXPECT_EQ(pipeline.run(), kAllNodes);
  // Empty images are rejected by the setters themselves, before any run.
  EXPECT_EQ(errorOf([&] { pipeline.setMask(Image()); }),
            "Pipeline: supplied mask: invalid image shape 0x0x0");
  EXPECT_EQ(errorOf([&] { pipeline.setSource(Image()); }),
            "Pipeline: source: invalid image shape 0x0x0");
}

TEST(Pipeline, WarnsAboutAtlasesAndFillsTheirGutters) {
  fw::Pipeline pipeline(fwtest::glContext());
  Image atlas(8, 8, 3);  // a black ring around a white 6 x 6 piece
  for (int32_t y = 1; y < 7; ++y)
    for (int32_t x = 1; x < 7; ++x)
      for (int32_t c = 0; c < 3; ++c) atlas.at(x, y, c) = 255;
  pipeline.setSource(atlas);
  EXPECT_TRUE(pipeline.warnings().empty()) << "no report before a run";
  pipeline.run();
  ASSERT_EQ(pipeline.warnings().size(), 1u);
  // The ring covers 64 - 36 = 28 of 64 texels, which is 43.75% and shows in the warning as 44%.
  EXPECT_NE(pipeline.warnings()[0].find("(44% dark gutter"), std::string::npos);

  PipelineParams p;
  p.gutter.enabled = true;
  p.gutter.edgeBand = 0;
  pipeline.setParams(p);
  pipeline.run();
  // Once the gutters are filled, the warning is gone.
  EXPECT_TRUE(pipeline.warnings().empty());
  EXPECT_EQ(pipeline.output(2).texel(0, 0, 0), 255) << "the ring takes the piece's colour";
  EXPECT_EQ(pipeline.output(3).texel(0, 0, 0), 255);
}

// ---------------------------------------------------------------------------
// The pipeline's maps against each generator run alone, as every map was
// made before the generators shared one run: the shared input texture and
// targets, the skipped no-op blur passes and the choice of wanted nodes must
// leave every texel as it was.

struct IdentityCase {
  const char* name;
  std::function<void(PipelineParams&)> set;
  std::vector<fw::PipelineNode> wanted;  // empty: all
};

// Each map as its own generator (with its own run) makes it from the
// pipeline's filled source.
std::vector<std::pair<fw::PipelineNode, Image>> aloneMaps(const Image& filled,
                                                          const PipelineParams& p) {
  // Each generator gets the pipeline's filled source, or its grey form for AO, specular and
  // displacement, with parameters adjusted as the pipeline does: the hexrally style inverts the
  // normal's red and green, and the specular mask is the specular map with invert forced on.
  fw::GLContext& context = fwtest::glContext();
  const Image grey = fw::toLuminance(filled);
  fw::NormalUiParams normal = p.normal;
  if (p.hexrallyStyle) normal.invertR = normal.invertG = true;
  fw::SpecularUiParams mask = p.specular;
  mask.invert = true;
  return {
      {fw::PipelineNode::Grey, grey},
      {fw::PipelineNode::Normal, fw::NormalMapGenerator(context).generate(filled, normal)},
      {fw::PipelineNode::Ao, fw::AoGenerator(context).generate(grey, p.ao)},
      {fw::PipelineNode::Specular, fw::SpecularGenerator(context).generate(grey, p.specular)},
      {fw::PipelineNode::SpecularMask, fw::SpecularGenerator(context).generate(grey, mask)},
      {fw::PipelineNode::Displacement,
       fw::DisplacementGenerator(context).generate(grey, p.displacement)},
  };
}

bool isWanted(const IdentityCase& c, fw::PipelineNode node) {
  // An empty wanted list means every node.
  if (c.wanted.empty()) return true;
  for (fw::PipelineNode n : c.wanted)
    if (n == node) return true;
  return false;
}

TEST(Pipeline, MapsMatchEachGeneratorRunAlone) {
  using N = fw::PipelineNode;
  const std::vector<IdentityCase> cases = {
      {"defaults", [](PipelineParams&) {}, {}},
      {"blurred", [](PipelineParams& p) { p.normal.blurSharp = p.ao.blurSharp = -6; }, {}},
      {"sharpened and Scharr",
       [](PipelineParams& p) {
         p.normal.blurSharp = 5;
         p.normal.filter = 1;
         p.displacement.blurSharp = 3;
       },
       {}},
      {"luminance heights, own style",
       [](PipelineParams& p) {
         p.normal.heightSource = 1;
         p.normal.remapZ = true;
         p.hexrallyStyle = false;
       },
       {}},
      {"gutters filled", [](PipelineParams& p) { p.gutter.enabled = true; }, {}},
      {"normal only", [](PipelineParams& p) { p.normal.strength = 4; }, {N::Normal}},
      {"luminance normal only", [](PipelineParams& p) { p.normal.heightSource = 1; }, {N::Normal}},
      {"game maps with mask",
       [](PipelineParams& p) {
         p.ao.blurSharp = -2;
         p.specular.falloff = 2;
       },
       {N::Normal, N::Ao, N::SpecularMask}},
      {"displacement only",
       [](PipelineParams& p) { p.displacement.invert = true; },
       {N::Displacement}},
  };
  fw::Pipeline pipeline(fwtest::glContext());
  // Two sizes in turn, so the shared targets are remade between cases.
  const std::vector<Image> sources = {testSource(24, 3), testSource(16, 9)};
  int index = 0;
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineParams params;
    c.set(params);
    // Cases alternate between the 24- and 16-texel sources.
    pipeline.setSource(sources[static_cast<size_t>(index++ % 2)]);
    pipeline.setParams(params);
    // setWanted is called only for cases that name nodes. This relies on the reset to all six maps
    // at the end of the previous iteration.
    if (!c.wanted.empty()) pipeline.setWanted(c.wanted);
    pipeline.run();
    for (const auto& [node, alone] : aloneMaps(pipeline.output(N::Filled), params)) {
      SCOPED_TRACE(static_cast<int>(node));
      // Grey counts as wanted only when every map is. When a subset is wanted, grey may still be
      // made as an input, or not made at all.
      const bool wanted = isWanted(c, node) || (node == N::Grey && c.wanted.empty());
      // A map left out of the wanted list must have no output.
      if (!wanted && node != N::Grey) {
        EXPECT_FALSE(pipeline.hasOutput(node));
        continue;
      }
      if (!pipeline.hasOutput(node)) continue;  // a grey nobody asked for
      EXPECT_TRUE(pipeline.output(node).pixels == alone.pixels);
    }
    // Restores the full list so the next case with an empty wanted list gets every map.
    pipeline.setWanted({N::Grey, N::Normal, N::Ao, N::Specular, N::SpecularMask, N::Displacement});
  }
}

TEST(Pipeline, MapsLeftOutAreStillChecked) {
  fw::Pipeline pipeline(fwtest::glContext());
  pipeline.setSource(testSource(16));
  PipelineParams params;
  // An AO range of 0 is invalid, even though AO is not wanted.
  params.ao.range = 0;
  pipeline.setParams(params);
  pipeline.setWanted({fw::PipelineNode::Normal});
  // Parameters of left-out maps are still validated, so the run throws. The wanted normal is still
  // made, while neither AO nor the grey it would need is.
  EXPECT_EQ(errorOf([&] { pipeline.run(); }), "ao range must be > 0, got 0.000000");
  EXPECT_TRUE(pipeline.hasOutput(fw::PipelineNode::Normal));
  EXPECT_FALSE(pipeline.hasOutput(fw::PipelineNode::Ao));
  EXPECT_FALSE(pipeline.hasOutput(fw::PipelineNode::Grey));

  // Wanted again, a left-out map is made on the next run.
  params.ao.range = 1;
  pipeline.setParams(params);
  pipeline.setWanted({fw::PipelineNode::Normal, fw::PipelineNode::Ao});
  // AO now needs grey, so both 3 and 5 are made.
  EXPECT_EQ(pipeline.run(), (Nodes{3, 5}));
  EXPECT_TRUE(pipeline.hasOutput(fw::PipelineNode::Ao));
}

// The grey, normal and AO maps are handed out with the fewest channels that
// lose nothing; the four-channel maps stay what output() gives, also when
// asked for after the compact form.
TEST(Pipeline, SharedMapsHoldOnlyTheChannelsTheyNeed) {
  Image translucent = fw::toRgba(testSource(16));
  // Alpha varies with the index (cast to a byte), so the translucent source cannot have its alpha
  // dropped.
  for (size_t i = 3; i < translucent.pixels.size(); i += 4)
    translucent.pixels[i] = static_cast<uint8_t>(i);
  struct Case {
    const char* what;
    Image source;
    int32_t grey, normal, ao;
  };
  // Expected channel counts for grey, normal and AO: an opaque source gives 1, 3, 1, and a
  // translucent one keeps alpha for 2, 4, 2.
  const Case cases[] = {{"opaque", testSource(16), 1, 3, 1}, {"translucent", translucent, 2, 4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fw::Pipeline pipeline(fwtest::glContext());
    pipeline.setSource(c.source);
    pipeline.run();
    const std::pair<int32_t, int32_t> expected[] = {{3, c.grey}, {4, c.normal}, {5, c.ao}};
    for (const auto& [node, channels] : expected) {
      SCOPED_TRACE(node);
      const std::shared_ptr<const Image> shared = pipeline.sharedOutput(node);
      EXPECT_EQ(shared->channels, channels);
      const Image& full = pipeline.output(node);
      EXPECT_EQ(full.channels, 4);
      // Expanding the compact form back to RGBA gives the full map exactly.
      EXPECT_EQ(fw::toRgba(*shared).pixels, full.pixels);
      EXPECT_EQ(pipeline.sharedOutput(node), shared) << "made once";
    }
    // Detection, filled, specular, mask and displacement are shared as they are, as the same
    // object output() returns.
    for (int32_t node : {0, 2, 6, 7, 8})
      EXPECT_EQ(pipeline.sharedOutput(node).get(), &pipeline.output(node));
    // With default options, node 0 is exactly what detectGutters gives on the source.
    EXPECT_EQ(pipeline.output(0).pixels, fw::detectGutters(c.source, {}).pixels);
  }
}

TEST(Pipeline, AMapLentOutStaysValidWhenItsCompactFormIsMade) {
  fw::Pipeline pipeline(fwtest::glContext());
  pipeline.setSource(testSource(16));
  pipeline.run();
  // A reference taken before the compact form is made must stay valid and unchanged afterwards.
  const Image& normal = pipeline.output(4);
  const Image copy = normal;
  const auto compact = pipeline.sharedOutput(4);
  // Images made now would take the memory of a map let go too early.
  std::vector<std::shared_ptr<const Image>> others;
  for (int i = 0; i < 4; ++i) {
    Image other(16, 16, 4);
    std::fill(other.pixels.begin(), other.pixels.end(), uint8_t{7});
    others.push_back(std::make_shared<const Image>(std::move(other)));
  }
  EXPECT_EQ(normal.pixels, copy.pixels);
  EXPECT_EQ(&pipeline.output(4), &normal);
  // A new map replaces both forms; the handle taken before keeps its own.
  PipelineParams params;
  params.normal.strength = 5;
  pipeline.setParams(params);
  // Strength 5 redoes only the normal, while the old compact handle still holds the first map's
  // pixels.
  EXPECT_EQ(pipeline.run(), (Nodes{4}));
  EXPECT_NE(pipeline.output(4).pixels, copy.pixels);
  EXPECT_EQ(fw::toRgba(*compact).pixels, copy.pixels);
}

}  // namespace
