// Filled in by the export work.
#include "app/app.h"

ExportRequest App::makeExportRequest() {
  return {};
}
std::string App::exportSourceName() {
  return sourceName;
}
std::filesystem::path App::exportFolder() {
  return {};
}
std::filesystem::path App::extrasFolder() {
  return {};
}
std::filesystem::path App::workArtFolder() {
  return workArtPath;
}
std::string App::listFolderKey() {
  return {};
}
void App::refreshExportPlan(bool) {}
void App::requestExportSave() {}
void App::doExportSave(bool) {}
const fw::Image* App::bakedAoForCurrent() const {
  return nullptr;
}
void App::chooseBakedAo() {}
