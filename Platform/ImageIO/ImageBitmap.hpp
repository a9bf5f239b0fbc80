#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "Platform/ImageIO/ImageIOError.hpp"

namespace kelmora {

class ImageBitmap;
// Bitmaps are immutable and shared; hold them through this pointer.
using ImageBitmapRef = std::shared_ptr<const ImageBitmap>;

// One decoded, upright image: 8 bits per channel, 4 bytes per pixel, premultiplied alpha, in the byte
// order of QImage::Format_ARGB32_Premultiplied on this little-endian machine (B, G, R, A in memory),
// rows `stride()` bytes apart. A QImage can wrap `pixels()` without copying while it holds the ref.
//
// The pixels are in the colour space of `iccProfile()`; an empty profile means sRGB. Every bitmap gets
// a process-unique id from a monotonic counter at creation: caches and leases key on `id()`, never on
// an address, so a freed and reused address can never return another image's pixels.
// Immutable after creation, so any thread may read it.
class ImageBitmap {
 public:
  // Runs once when the last ref to the bitmap goes, after its pixels were freed, on whatever thread
  // drops that ref. Must not throw.
  using ReleaseHook = std::move_only_function<void()>;

  // Takes premultiplied BGRA pixels with rows `stride` bytes apart (stride >= width * 4, a multiple
  // of 4). Fails with tooLarge for a width or height below 1 or above `maxSide`, or when `pixels` is
  // shorter than stride * height; the hook is then dropped without running.
  static std::expected<ImageBitmapRef, ImageIOError> fromPremultipliedBGRA(
      std::int32_t width, std::int32_t height, std::size_t stride, std::vector<std::uint8_t> pixels,
      std::vector<std::uint8_t> iccProfile, bool hasAlpha, ReleaseHook onLastRelease = {});

  // Bytes for a bitmap that its maker fills completely: allocated without being zeroed, so a large
  // bitmap's pages are first touched by the threads that write its rows, not by one clearing pass;
  // large blocks come from and go back to PixelBlocks, as float images' do. Throws std::bad_alloc.
  class Pixels {
   public:
    Pixels() = default;
    static Pixels uninitialized(std::size_t size);
    std::uint8_t* data() { return bytes_.get(); }
    std::size_t size() const { return size_; }

   private:
    friend class ImageBitmap;
    struct Release {
      std::size_t size;  // no default initialiser: the enclosing class is not complete here
      void operator()(std::uint8_t* bytes) const noexcept;
    };
    std::unique_ptr<std::uint8_t[], Release> bytes_;
    std::size_t size_ = 0;
  };
  // As above, taking bytes made by Pixels::uninitialized (every byte written by the caller).
  static std::expected<ImageBitmapRef, ImageIOError> fromPremultipliedBGRA(
      std::int32_t width, std::int32_t height, std::size_t stride, Pixels pixels,
      std::vector<std::uint8_t> iccProfile, bool hasAlpha, ReleaseHook onLastRelease = {});

  // Takes straight (not premultiplied) RGBA pixels, rows width * 4 bytes, and premultiplies them.
  // `hasAlpha` is worked out from the alpha bytes. Same failures as above.
  static std::expected<ImageBitmapRef, ImageIOError> fromStraightRGBA(
      std::int32_t width, std::int32_t height, std::span<const std::uint8_t> rgba,
      std::vector<std::uint8_t> iccProfile = {});

  // The largest width or height a bitmap may have.
  static constexpr std::int32_t maxSide = 1 << 16;

  std::uint64_t id() const { return id_; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  std::size_t stride() const { return stride_; }
  std::span<const std::uint8_t> pixels() const { return view_; }
  // The profile the pixels are in; empty for sRGB.
  std::span<const std::uint8_t> iccProfile() const { return icc_; }
  // False when every pixel is known to be opaque (the source had no alpha channel).
  bool hasAlpha() const { return hasAlpha_; }
  std::size_t byteCount() const { return view_.size(); }

  ImageBitmap(const ImageBitmap&) = delete;
  ImageBitmap& operator=(const ImageBitmap&) = delete;
  ~ImageBitmap();

 private:
  ImageBitmap(std::int32_t width, std::int32_t height, std::size_t stride, std::vector<std::uint8_t> pixels,
              std::vector<std::uint8_t> icc, bool hasAlpha, ReleaseHook onLastRelease = {});

  std::uint64_t id_;
  std::int32_t width_;
  std::int32_t height_;
  std::size_t stride_;
  // The pixels live in one of the two, as they were handed over; `view_` covers them.
  std::vector<std::uint8_t> pixels_;
  Pixels owned_;
  std::span<const std::uint8_t> view_;
  std::vector<std::uint8_t> icc_;
  bool hasAlpha_;
  ReleaseHook onLastRelease_;
};

}  // namespace kelmora
