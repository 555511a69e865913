#pragma once

#include <cstdlib>

namespace fuzzsupport {

// A property the fuzz target asserts: a failure aborts, so libFuzzer keeps
// the input that broke it.
inline void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace fuzzsupport
