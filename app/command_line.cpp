/*
 * Turns the arguments after the program's name into a CommandLine. The result either carries an
 * exit code to end with at once, after help or usage is written, or the path of an image to open
 * at start. The --help text and the error output both begin with the shared usage line.
 */
#include "app/command_line.h"

#include <ostream>

#include "app/version.h"

namespace fyapp {

const char* const kUsageLine = "usage: Brindlemoor [image.png|.tga|.jpg|.raw]\n";

std::string helpText() {
  return std::string(kUsageLine) + "\n" + "Hexrally Brindlemoor " + kVersion +
         ", the desktop editor of the maps that Hexrally\n"
         "Rampage reads: the normal, ambient-occlusion, specular and displacement maps\n"
         "of a colour texture, regenerated live and shown in 2D and on the game's\n"
         "models and trucks. It opens the image given (PNG, TGA, JPEG or the game's\n"
         "RAW), or starts without one, and needs OpenGL 3.3 and a display. Its\n"
         "settings are kept in Brindlemoor_settings.json beside the program.\n"
         "\n"
         "Batch export: BrindlemoorCLI, beside this program (BrindlemoorCLI --help).\n"
         "\n"
         "Exit codes: 0 when the window is closed, 1 when the program cannot start,\n"
         "2 for more than one argument.\n";
}

CommandLine readCommandLine(const std::vector<std::string>& args, std::ostream& out,
                            std::ostream& err) {
  CommandLine line;
  // Checked first, so "--help extra" is a bad command line and ends with 2, not with help.
  if (args.size() > 1) {
    err << kUsageLine << std::flush;
    line.exitCode = kExitBadCommandLine;
  } else if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << helpText() << std::flush;
    line.exitCode = 0;
  } else if (args.size() == 1) {
    // Any other single argument, even one starting with a dash, becomes the start image; its
    // existence is not checked here.
    line.startImage = std::filesystem::path(args[0]);
  }
  return line;
}

}  // namespace fyapp
