/*
 * Keeps a failure text without throwing, falling back to a short text when copying fails.
 */
#include "core/failure_text.h"

#include <new>

namespace fw {

static_assert(sizeof kOutOfMemory - 1 <= 15, "kOutOfMemory fits a string's own room");

void keepFailureText(std::string& text, const char* what) noexcept {
  try {
    text = what;
  } catch (const std::bad_alloc&) {
    text.assign(kOutOfMemory);
  }
}

}  // namespace fw
