#pragma once

// The GL side of a batch: one pipeline, built over the hidden context when
// the first file reaches generation, that makes the maps a file's plan
// needs; and the images those maps' writes read.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/offscreen_context.h"
#include "core/image.h"
#include "core/pipeline.h"
#include "game/export_plan.h"
#include "game/export_writer.h"

namespace fwrun {

// The images one file's writes read; they outlive the pipeline's next run.
struct MapImages {
  std::shared_ptr<const fw::Image> normal, specularMask, specular, ao, displacement, bakedAo;
  bool maskAlpha = false;

  ExportMaps view() const;
};

// The pipeline's maps that the planned files are made from.
std::vector<fw::PipelineNode> wantedNodes(const ExportPlan& plan, bool hexrallyStyle,
                                          bool useMaskAlpha, bool bakedAo);

class MapGenerator {
 public:
  explicit MapGenerator(ContextFactory& factory) : factory_(factory) {}

  // Runs the pipeline on the image; its warnings. After a failure the next
  // call builds a new pipeline over the same context.
  std::vector<std::string> generate(fw::Image image, const fw::PipelineParams& params,
                                    const std::vector<fw::PipelineNode>& wanted);

  // The maps of the last run, with the baked AO read in place of the AO.
  MapImages outputs(std::shared_ptr<const fw::Image> bakedAo, bool maskAlpha) const;
  // The texels of the last run's source.
  int64_t sourceTexels() const;

 private:
  std::shared_ptr<const fw::Image> output(fw::PipelineNode node) const;

  ContextFactory& factory_;
  std::unique_ptr<fw::Pipeline> pipeline_;
};

}  // namespace fwrun
