#pragma once

#include <string>

namespace fwrun {

// "BrindlemoorCLI 1.0.0", what --version prints.
std::string versionText();

// The whole help text of the command-line program, ending with a line feed.
// The desktop program shows the same text.
std::string helpText();

}  // namespace fwrun
