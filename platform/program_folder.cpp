/*
 * Takes the parent of the /proc/self/exe link target, or an empty path when the link cannot be
 * read.
 */
#include "platform/program_folder.h"

#include <system_error>

namespace fq {

std::filesystem::path programFolder() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : program.parent_path();
}

}  // namespace fq
