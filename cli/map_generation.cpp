/*
 * Holds the GL side of a batch: one pipeline that is built lazily and makes the maps a file's plan
 * needs, plus the images those maps' writes read. wantedNodes turns an ExportPlan into the
 * pipeline nodes to run. MapGenerator::generate runs them. outputs then gathers that run's shared
 * images into a MapImages, and view lends them to the writer as ExportMaps. outputs and
 * sourceTexels read the pipeline without checking it, so a successful generate must come first.
 */
#include "cli/map_generation.h"

#include <utility>

#include "cli/runner.h"

namespace fwrun {

std::unique_ptr<fw::Pipeline> createPipeline(fw::GLContext& context) {
  return std::make_unique<fw::Pipeline>(context);
}

// The ExportMaps pointers borrow from this MapImages' shared pointers and stay valid only while it
// lives.
ExportMaps MapImages::view() const {
  ExportMaps maps;
  maps.normal = normal.get();
  maps.specularMask = specularMask.get();
  maps.specular = specular.get();
  maps.ao = ao.get();
  maps.displacement = displacement.get();
  maps.bakedAo = bakedAo.get();
  maps.maskAlpha = maskAlpha;
  return maps;
}

std::vector<fw::PipelineNode> wantedNodes(const ExportPlan& plan, bool hexrallyStyle,
                                          bool useMaskAlpha, bool bakedAo) {
  std::vector<fw::PipelineNode> nodes;
  for (const PlannedFile& file : plan.files) {
    if (file.kind == kExportNormal) {
      nodes.push_back(fw::PipelineNode::Normal);
      // Under Hexrally style with mask alpha, the normal's file also needs the specular mask; with
      // a specular file planned too, SpecularMask is listed twice.
      if (hexrallyStyle && useMaskAlpha) nodes.push_back(fw::PipelineNode::SpecularMask);
    } else if (file.kind == kExportAo) {
      // A baked AO image replaces the generated one, so the Ao node is not run.
      if (!bakedAo) nodes.push_back(fw::PipelineNode::Ao);
    } else if (file.kind == kExportSpecular) {
      nodes.push_back(hexrallyStyle ? fw::PipelineNode::SpecularMask : fw::PipelineNode::Specular);
    } else if (file.kind == kExportDisplacement) {
      nodes.push_back(fw::PipelineNode::Displacement);
    }
  }
  return nodes;
}

std::vector<std::string> MapGenerator::generate(fw::Image image, const fw::PipelineParams& params,
                                                const std::vector<fw::PipelineNode>& wanted) {
  // The first call asks the factory for the context; later calls reuse this pipeline.
  if (!pipeline_) pipeline_ = createPipeline(factory_());
  try {
    pipeline_->setSource(std::move(image));
    pipeline_->setParams(params);
    pipeline_->setWanted(wanted);
    pipeline_->run();
  } catch (...) {
    // Any throw drops the pipeline so the next call builds a fresh one, then rethrows.
    pipeline_.reset();
    throw;
  }
  return pipeline_->warnings();
}

MapImages MapGenerator::outputs(std::shared_ptr<const fw::Image> bakedAo, bool maskAlpha) const {
  MapImages maps;
  maps.normal = output(fw::PipelineNode::Normal);
  maps.specularMask = output(fw::PipelineNode::SpecularMask);
  maps.specular = output(fw::PipelineNode::Specular);
  maps.ao = output(fw::PipelineNode::Ao);
  maps.displacement = output(fw::PipelineNode::Displacement);
  maps.bakedAo = std::move(bakedAo);
  maps.maskAlpha = maskAlpha;
  return maps;
}

int64_t MapGenerator::sourceTexels() const {
  const fw::Image& source = *pipeline_->source();
  // Widened before multiplying: 65536 x 65536 gives 4294967296, which would overflow a 32-bit int.
  return int64_t{source.width} * source.height;
}

std::shared_ptr<const fw::Image> MapGenerator::output(fw::PipelineNode node) const {
  // A node not run this time gives nullptr rather than a stale image.
  return pipeline_->hasOutput(node) ? pipeline_->sharedOutput(static_cast<int32_t>(node)) : nullptr;
}

}  // namespace fwrun
