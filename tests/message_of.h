#pragma once

#include <exception>
#include <string>

namespace fwtest {

// The text of the exception of type E (or derived) that f throws, or
// "(no error)". Exceptions of other types pass through.
template <typename E = std::exception, typename F>
std::string messageOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace fwtest
