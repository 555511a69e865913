// Filled in by the export work.
#include "app/app.h"

void App::drawExportPanel() {}
void App::drawExportMapCheckbox(const ExportRequest&, const char*, int, bool*, bool) {}
void App::drawNamePatternField(const char*, std::string&) {}
