/*
 * Runs an image through a fixed chain of nodes: a gutter mask and its report, the source with
 * gutters filled, a grey image, and four maps from generators built on one shared shader pipeline.
 * Each node has a key built from its parameters and the count() of the nodes it reads, and run()
 * recomputes a node only when its key differs from the one stored after its last success.
 * Parameter errors (std::invalid_argument) are recorded rather than thrown at once, so the rest of
 * the chain still runs, and the first is rethrown at the end. Maps left out by setWanted() lose
 * their output but still have their parameters checked.
 */
#include "core/pipeline.h"

#include <algorithm>
#include <stdexcept>

#include "core/gutters.h"
#include "core/size_text.h"

namespace fw {

namespace {

// Node indices of the outputs and keys, taken from the one node enumeration.
constexpr int32_t indexOf(PipelineNode node) {
  return static_cast<int32_t>(node);
}
constexpr int32_t kMask = indexOf(PipelineNode::Mask);
constexpr int32_t kReport = indexOf(PipelineNode::Report);
constexpr int32_t kFilled = indexOf(PipelineNode::Filled);
constexpr int32_t kGrey = indexOf(PipelineNode::Grey);
constexpr int32_t kNormal = indexOf(PipelineNode::Normal);
constexpr int32_t kAo = indexOf(PipelineNode::Ao);
constexpr int32_t kSpecular = indexOf(PipelineNode::Specular);
constexpr int32_t kSpecularMask = indexOf(PipelineNode::SpecularMask);
constexpr int32_t kDisplacement = indexOf(PipelineNode::Displacement);

void checkNode(const char* fn, int32_t node) {
  if (node < 0 || node >= kPipelineNodeCount)
    throw std::logic_error(std::string(fn) + ": no node " + std::to_string(node));
}

std::shared_ptr<const Image> share(Image image) {
  return std::make_shared<const Image>(std::move(image));
}

}  // namespace

Pipeline::Pipeline(GLContext& context) : Pipeline(context, makeSharedShaderPipeline(context)) {}

// The four generators draw through one run: one input texture and one set
// of targets for a size instead of four.
Pipeline::Pipeline(GLContext& context, const std::shared_ptr<ShaderPipeline>& shared)
    : normalGenerator_(context, shared),
      aoGenerator_(context, shared),
      specularGenerator_(context, shared),
      displacementGenerator_(context, shared) {
  // Until setWanted() is called every node is computed.
  wanted_.fill(true);
}

void Pipeline::setWanted(const std::vector<PipelineNode>& nodes) {
  wanted_.fill(false);
  // run() steps the mask, report and filled nodes without consulting wanted_, so they stay marked
  // whatever the list holds.
  wanted_[kMask] = wanted_[kReport] = wanted_[kFilled] = true;
  for (PipelineNode node : nodes) {
    checkNode("Pipeline::setWanted", indexOf(node));
    wanted_[indexOf(node)] = true;
  }
}

bool Pipeline::greyWanted() const {
  return wanted_[kGrey] || wanted_[kAo] || wanted_[kSpecular] || wanted_[kSpecularMask] ||
         wanted_[kDisplacement] || (wanted_[kNormal] && params_.normal.heightSource == 1);
}

bool Pipeline::setSource(Image image) {
  image.validate("Pipeline: source");
  bool maskDropped = false;
  // A user mask of another size could never match the new source, so it is dropped and the caller
  // told; the generation bump changes the mask key.
  if (mask_ && (mask_->width != image.width || mask_->height != image.height)) {
    mask_.reset();
    ++maskGeneration_;
    maskDropped = true;
  }
  source_ = share(std::move(image));
  ++sourceGeneration_;
  return maskDropped;
}

void Pipeline::setMask(std::optional<Image> mask) {
  // An empty optional returns the mask node to detection; either way the generation bump makes the
  // mask key differ and the mask recompute.
  if (mask) mask->validate("Pipeline: supplied mask");
  mask_ = std::move(mask);
  ++maskGeneration_;
}

Pipeline::Key Pipeline::nodeKey(int32_t node) const {
  const PipelineParams& p = params_;
  const GutterOptions& gutter = p.gutter.options;
  const bool userMask = mask_.has_value();
  const bool fill = p.gutter.enabled;
  const auto source = static_cast<int64_t>(sourceGeneration_);
  switch (node) {
    // With a user mask the key holds fixed numbers instead of the threshold and enclosed fraction,
    // so changing those options recomputes nothing; the mask generation tracks the supplied image.
    case kMask:
      return {{source, userMask ? static_cast<int64_t>(maskGeneration_) : 0, userMask,
               userMask ? 8 : gutter.threshold},
              {userMask ? 0.01 : gutter.minEnclosedFraction}};
    case kReport:
      return {{count(kMask), source, gutter.threshold}, {gutter.minEnclosedFraction}};
    case kFilled:
      // Without filling, the mask count and edge band are left out of the key (0 and 1), so a new
      // mask does not rerun a node that only shares the source.
      return {{source, fill ? count(kMask) : 0, fill, fill ? p.gutter.edgeBand : 1}, {}};
    case kGrey:
      return {{count(kFilled)}, {}};
    case kNormal: {
      const NormalUiParams& n = p.normal;
      return {{count(kFilled), n.blurSharp, n.filter, n.invertR, n.invertG, n.invertHeight,
               n.remapZ, n.heightSource, p.hexrallyStyle},
              {n.strength, n.level}};
    }
    case kAo:
      return {{count(kGrey), p.ao.blurSharp, p.ao.invert}, {p.ao.strength, p.ao.mean, p.ao.range}};
    case kSpecular:
    case kSpecularMask: {
      const SpecularUiParams& s = p.specular;
      // The specular mask is the specular map with invert forced on, so its key records invert as
      // true.
      const bool invert = node == kSpecularMask || s.invert;
      return {{count(kGrey), s.falloff, invert}, {s.strength, s.mean, s.range}};
    }
    default: {
      const DisplacementUiParams& d = p.displacement;
      return {{count(kGrey), d.blurSharp, d.invert}, {d.contrast}};
    }
  }
}

// Runs one node when its key changed. Returns whether the node succeeded
// (an unchanged node counts as succeeded).
template <typename Compute>
bool Pipeline::step(int32_t node, const Key& key, Compute compute) {
  // The key is stored only after compute returns, so a node whose compute threw keeps its previous
  // key and is tried again on the next run() with the same parameters.
  if (keys_[node] && *keys_[node] == key) return true;
  const auto start = std::chrono::steady_clock::now();
  try {
    compute();
  } catch (const std::invalid_argument&) {
    // Only parameter errors are caught and the first is kept for run() to rethrow; any other
    // exception leaves step() at once.
    if (!error_) error_ = std::current_exception();
    return false;
  }
  durations_[node] = std::chrono::steady_clock::now() - start;
  keys_[node] = key;
  ++recomputeCounts_[node];
  recomputed_.push_back(node);
  return true;
}

template <typename Check>
void Pipeline::skip(int32_t node, Check check) {
  // Dropping the key as well makes the node recompute when it is wanted again, even with unchanged
  // parameters.
  outputs_[node].reset();
  keys_[node].reset();
  try {
    // The check packs the uniforms only to validate them, so bad parameters are reported even for
    // a map nobody asked for.
    check();
  } catch (const std::invalid_argument&) {
    if (!error_) error_ = std::current_exception();
  }
}

template <typename Compute, typename Check>
void Pipeline::mapStep(int32_t node, Compute compute, Check check) {
  if (wanted_[node])
    step(node, nodeKey(node), compute);
  else
    skip(node, check);
}

std::vector<int32_t> Pipeline::run() {
  recomputed_.clear();
  error_ = nullptr;
  // sourceLuminance_ is filled only by a mask detection in this run and freed again before run()
  // returns.
  sourceLuminance_.reset();
  if (!source_) return {};
  const PipelineParams& p = params_;
  const Image& source = *source_;

  const bool maskOk = step(kMask, nodeKey(kMask), [&] {
    std::shared_ptr<const GutterDetection> detection;
    if (!mask_) {
      // Kept so the grey node can reuse these bytes when the filled image is the source itself.
      sourceLuminance_ = luminanceBytes(source);
      detection = std::make_shared<const GutterDetection>(
          detectGutterMask(source, *sourceLuminance_, p.gutter.options));
    } else {
      if (mask_->width != source.width || mask_->height != source.height)
        throw std::invalid_argument(
            "Pipeline: supplied mask " + sizeText(mask_->width, mask_->height) +
            " does not match source " + sizeText(source.width, source.height));
      detection = std::make_shared<const GutterDetection>(userGutterMask(*mask_));
    }
    detection_ = detection;
    // The lambda keeps the detection alive, so the RGBA image is made from its bits only when
    // someone asks for the mask output.
    outputs_[kMask].holdMade([detection] { return detection->mask.toImage(); });
  });
  // With a user mask the report counts no dark areas.
  if (maskOk)
    step(kReport, nodeKey(kReport),
         [&] { report_ = reportGutters(*detection_, mask_.has_value(), p.gutter.options); });

  // With filling off the filled node does not need the mask, so it still runs after a failed mask
  // step; on that path it shares source_ rather than copying it.
  const bool filledOk = (!p.gutter.enabled || maskOk) && step(kFilled, nodeKey(kFilled), [&] {
                          if (p.gutter.enabled)
                            outputs_[kFilled].holdFull(share(
                                fillExpandedGutters(source, detection_->mask, p.gutter.edgeBand)));
                          else
                            outputs_[kFilled].holdFull(source_);
                        });
  if (filledOk) {
    const int32_t width = source.width;
    const int32_t height = source.height;
    bool greyOk = true;
    const Image& filled = *outputs_[kFilled].full();
    // The grey is kept with one channel (two with alpha); the generators
    // upload it as the four-channel grey it stands for.
    if (greyWanted())
      greyOk = step(kGrey, nodeKey(kGrey), [&] {
        // The detection's luminance is reused (moved in) only when it was computed this run and
        // the filled image is the unmodified source.
        const bool sourceGrey = sourceLuminance_ && !p.gutter.enabled;
        outputs_[kGrey].holdCompact(sourceGrey
                                        ? compactLuminance(filled, std::move(*sourceLuminance_))
                                        : compactLuminance(filled));
      });
    else
      skip(kGrey, [] {});
    auto hold = [this](int32_t node, Image image) {
      outputs_[node].holdFull(share(std::move(image)));
    };
    mapStep(
        kNormal,
        [&] {
          NormalUiParams normal = p.normal;
          if (p.hexrallyStyle) normal.invertR = normal.invertG = true;
          // Heights from luminance are the grey node's image.
          const Image* heights = &filled;
          // When the grey node is usable its compact image gives the heights and heightSource is
          // cleared so the generator takes them as given; otherwise the generator derives
          // luminance from the filled image itself.
          if (normal.heightSource == 1 && greyOk) {
            heights = outputs_[kGrey].compact().get();
            normal.heightSource = 0;
          }
          hold(kNormal, normalGenerator_.generate(*heights, normal));
        },
        [&] { packNormalUniforms(p.normal, width, height); });
    if (greyOk) {
      // Absent when no map that reads it is wanted.
      const Image* grey = outputs_[kGrey].has() ? outputs_[kGrey].compact().get() : nullptr;
      // grey is null only when greyWanted() was false, so none of these four maps is wanted and
      // mapStep skips each without reading it.
      mapStep(
          kAo, [&] { hold(kAo, aoGenerator_.generate(*grey, p.ao)); },
          [&] { packAoUniforms(p.ao, width, height); });
      mapStep(
          kSpecular, [&] { hold(kSpecular, specularGenerator_.generate(*grey, p.specular)); },
          [&] { packSpecularUniforms(p.specular, width, height); });
      // The specular mask reuses the specular generator with invert forced on.
      SpecularUiParams mask = p.specular;
      mask.invert = true;
      mapStep(
          kSpecularMask, [&] { hold(kSpecularMask, specularGenerator_.generate(*grey, mask)); },
          [&] { packSpecularUniforms(mask, width, height); });
      mapStep(
          kDisplacement,
          [&] { hold(kDisplacement, displacementGenerator_.generate(*grey, p.displacement)); },
          [&] { packDisplacementUniforms(p.displacement, width, height); });
    }
  }

  // Freed even when the grey node did not take it, so the bytes never outlive the run.
  sourceLuminance_.reset();
  std::sort(recomputed_.begin(), recomputed_.end());
  // The first parameter error is rethrown only after the rest of the chain has run, so nodes that
  // succeeded keep their new outputs and keys.
  if (error_) std::rethrow_exception(error_);
  return recomputed_;
}

bool Pipeline::hasOutput(int32_t node) const {
  checkNode("Pipeline::hasOutput", node);
  // The report has no NodeImage; its presence is the optional report_.
  return node == kReport ? report_.has_value() : outputs_[node].has();
}

NodeImage& Pipeline::held(int32_t node) const {
  checkNode("Pipeline::output", node);
  if (node == kReport)
    throw std::logic_error("Pipeline::output: the report has no image; use report()");
  if (!outputs_[node].has()) throw std::logic_error("Pipeline::output: node has no output yet");
  return outputs_[node];
}

const Image& Pipeline::output(int32_t node) const {
  // full() marks the image lent, so a later compact() keeps this reference valid.
  return *held(node).full();
}

std::shared_ptr<const Image> Pipeline::sharedOutput(int32_t node) const {
  NodeImage& image = held(node);
  // Only the grey, normal and AO nodes are handed out in compact form; the others go out as their
  // full image.
  const bool compactable = node == kGrey || node == kNormal || node == kAo;
  return compactable ? image.compact() : image.full();
}

Pipeline::Duration Pipeline::duration(int32_t node) const {
  checkNode("Pipeline::duration", node);
  // Durations change only when a node recomputes, so an unchanged node reports its last
  // computation time.
  return durations_[node];
}

uint64_t Pipeline::recomputeCount(int32_t node) const {
  checkNode("Pipeline::recomputeCount", node);
  return recomputeCounts_[node];
}

std::vector<std::string> Pipeline::warnings() const {
  if (!report_) return {};
  return gutterWarnings(*report_, params_.gutter.enabled);
}

}  // namespace fw
