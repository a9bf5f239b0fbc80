#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelmora {

// Large pixel buffers released by one render and taken by the next: a fresh buffer of 100 MB costs
// tens of thousands of page faults (on a virtual machine most of a develop's time), and a slider's
// drafts, a series of fit renders or a conversion ask for the same sizes again and again. Only blocks
// of at least `minimumBytes` are kept, of the exact size asked, at most `keptBlocks` of them and
// `keptBytes` in all (the oldest go first). Thread-safe.
namespace PixelBlocks {
inline constexpr std::size_t minimumBytes = std::size_t{8} << 20;
inline constexpr std::size_t keptBlocks = 4;
inline constexpr std::size_t keptBytes = std::size_t{384} << 20;
// A block of `bytes`, kept or new; throws std::bad_alloc.
void* take(std::size_t bytes);
// Gives back a block `take` returned, of the same `bytes`.
void give(void* block, std::size_t bytes) noexcept;
// Frees every kept block.
void releaseAll() noexcept;
// How many blocks wait to be taken again now.
std::size_t keptCount() noexcept;
}  // namespace PixelBlocks

// An allocator whose value-less construction leaves a sample unset, so `resize` of a large pixel
// buffer does not write every sample once before the pass that fills it (zeroing 100 MB is a sizeable
// part of a whole develop), and whose large blocks go through PixelBlocks. Explicit values
// (`assign(n, 0.0f)`, copies) construct as usual.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n * sizeof(T) >= PixelBlocks::minimumBytes) return static_cast<T*>(PixelBlocks::take(n * sizeof(T)));
    return std::allocator<T>::allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) >= PixelBlocks::minimumBytes) {
      PixelBlocks::give(p, n * sizeof(T));
      return;
    }
    std::allocator<T>::deallocate(p, n);
  }
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <typename T, typename U>
bool operator==(const UninitializedAllocator<T>&, const UninitializedAllocator<U>&) noexcept {
  return true;
}

// Float samples of an image, rows packed; shared by the decoders that make them and FloatImage, which
// takes them over without a copy.
using FloatPixels = std::vector<float, UninitializedAllocator<float>>;

}  // namespace kelmora
