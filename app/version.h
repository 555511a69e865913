#pragma once

// The program's version, set once for the whole build by the project's
// version in the top-level CMakeLists.txt.

namespace fyapp {

constexpr const char* kVersion = BRINDLEMOOR_VERSION;
// The main window's title, "Hexrally Brindlemoor 1.0.0".
constexpr const char* kWindowTitle = "Hexrally Brindlemoor " BRINDLEMOOR_VERSION;

}  // namespace fyapp
