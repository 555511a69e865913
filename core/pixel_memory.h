#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace fw {

// The allocator of image pixels: the ordinary heap, but the elements that a
// resize or a sized constructor adds are left as the memory held them
// instead of being zeroed, as most pixel buffers are written whole (decoded,
// read back from GL, converted) before they are read. Whoever needs zeroes
// asks for them (std::vector::assign, or Image's own constructor).
template <typename T>
struct PixelAllocator {
  using value_type = T;

  PixelAllocator() noexcept = default;
  template <typename U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}

  T* allocate(size_t count) {
    if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(::operator new(count * sizeof(T)));
  }
  void deallocate(T* memory, size_t) noexcept { ::operator delete(memory); }

  // Default-initialisation: nothing is written for a byte.
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }

  friend bool operator==(const PixelAllocator&, const PixelAllocator&) noexcept { return true; }
  friend bool operator!=(const PixelAllocator&, const PixelAllocator&) noexcept { return false; }
};

// The byte vector of image pixels: a std::vector<uint8_t> in all but its
// allocator. It compares equal to a std::vector<uint8_t> of the same bytes.
using PixelBytes = std::vector<uint8_t, PixelAllocator<uint8_t>>;

inline bool operator==(const PixelBytes& a, const std::vector<uint8_t>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}
inline bool operator==(const std::vector<uint8_t>& a, const PixelBytes& b) {
  return b == a;
}
inline bool operator!=(const PixelBytes& a, const std::vector<uint8_t>& b) {
  return !(a == b);
}
inline bool operator!=(const std::vector<uint8_t>& a, const PixelBytes& b) {
  return !(b == a);
}

}  // namespace fw
