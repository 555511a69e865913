#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/gl_context.h"
#include "core/gutter_params.h"
#include "core/gutters.h"
#include "core/image.h"
#include "core/map_generators.h"
#include "core/node_image.h"
#include "core/pipeline_params.h"

namespace fw {

// The core's front door: holds a source, an optional user UV mask and the
// parameters, and turns them into every map through a fixed chain of nodes
// (PipelineNode). Each run recomputes only the nodes whose inputs or
// parameters changed. Must be destroyed before its GL context.
class Pipeline {
 public:
  using Duration = std::chrono::steady_clock::duration;

  explicit Pipeline(GLContext& context);
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  void setParams(const PipelineParams& params) { params_ = params; }
  // The map nodes (Grey, Normal, Ao, Specular, SpecularMask, Displacement)
  // whose images run() makes; every one by default. A node left out holds
  // no image and costs no GPU work, but its parameters are still checked,
  // so a bad one fails the run as before. The mask, the report and the
  // filled source are always made.
  void setWanted(const std::vector<PipelineNode>& nodes);
  // Installs a new source; returns true when a user mask of another size
  // had to be dropped.
  bool setSource(Image image);
  // Replaces (or, given nothing, clears) the user UV mask.
  void setMask(std::optional<Image> mask);

  // Recomputes what changed and returns the recomputed node numbers,
  // ascending. Bad parameters or inputs stop only their own node and its
  // dependents; the first such std::invalid_argument is rethrown at the end.
  std::vector<int32_t> run();
  // The nodes that the last run recomputed, ascending, also when it threw.
  const std::vector<int32_t>& recomputed() const { return recomputed_; }

  bool hasOutput(int32_t node) const;
  // Valid until the node is recomputed or the pipeline destroyed. Throws
  // std::logic_error for the report node or a node without output.
  const Image& output(int32_t node) const;
  // The node's image as a shared read-only handle, which outlives a rerun.
  // The grey, normal and AO maps come with the fewest channels that lose
  // nothing (toRgba of it is output(node)): the export writer and the
  // generators read any channel count, and a batch that holds these maps
  // while they are written holds a quarter of the AO and three quarters of
  // the normal map. The other nodes give the image output() gives.
  std::shared_ptr<const Image> sharedOutput(int32_t node) const;
  Duration duration(int32_t node) const;
  uint64_t recomputeCount(int32_t node) const;
  const std::optional<GutterReport>& report() const { return report_; }
  std::vector<std::string> warnings() const;

  bool hasOutput(PipelineNode node) const { return hasOutput(static_cast<int32_t>(node)); }
  const Image& output(PipelineNode node) const { return output(static_cast<int32_t>(node)); }

  const PipelineParams& params() const { return params_; }
  const std::shared_ptr<const Image>& source() const { return source_; }
  const std::optional<Image>& mask() const { return mask_; }

 private:
  // What a node's result depends on; a NaN in `reals` never matches, so a
  // NaN parameter is retried (and fails its check) on every run.
  struct Key {
    std::vector<int64_t> whole;
    std::vector<double> reals;
    bool operator==(const Key& other) const { return whole == other.whole && reals == other.reals; }
  };

  template <typename Compute>
  bool step(int32_t node, const Key& key, Compute compute);
  // A node run() does not make: its image is dropped, its check runs.
  template <typename Check>
  void skip(int32_t node, Check check);
  template <typename Compute, typename Check>
  void mapStep(int32_t node, Compute compute, Check check);
  bool greyWanted() const;
  // The node's image holder; throws as output() does.
  NodeImage& held(int32_t node) const;
  Key nodeKey(int32_t node) const;
  int64_t count(int32_t node) const { return static_cast<int64_t>(recomputeCounts_[node]); }

  Pipeline(GLContext& context, const std::shared_ptr<ShaderPipeline>& shared);

  NormalMapGenerator normalGenerator_;
  AoGenerator aoGenerator_;
  SpecularGenerator specularGenerator_;
  DisplacementGenerator displacementGenerator_;

  PipelineParams params_;
  std::array<bool, kPipelineNodeCount> wanted_;
  std::shared_ptr<const Image> source_;
  std::optional<Image> mask_;
  uint64_t sourceGeneration_ = 0;
  uint64_t maskGeneration_ = 0;
  // The mask node's mask as bits, with the detection's counts for the
  // report (unused with a user mask); its image is made when asked for.
  std::shared_ptr<const GutterDetection> detection_;
  // The source's luminance when the mask node made it in this run: with
  // gutters off it is the grey node's grey, computed once for both.
  std::optional<PixelBytes> sourceLuminance_;
  // Mutable: an image is made in the form a caller asks for.
  mutable std::array<NodeImage, kPipelineNodeCount> outputs_;
  std::array<uint64_t, kPipelineNodeCount> recomputeCounts_{};
  std::array<Duration, kPipelineNodeCount> durations_{};
  std::array<std::optional<Key>, kPipelineNodeCount> keys_;
  std::optional<GutterReport> report_;
  std::vector<int32_t> recomputed_;
  std::exception_ptr error_;
};

}  // namespace fw
