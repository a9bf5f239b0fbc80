#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {

// Our own small stand-in for the GPU objects depth display is written against. This system draws
// on the CPU: a device is the processor, a texture is an image in memory, a command queue only names
// its device, and a render pipeline runs two functions of the application's function table (a vertex
// and a fragment function) over a target image. Nothing here knows about views or windows.

// Raw values as the platform numbers them, so the log lines name the same formats.
enum class KelmoraDepthPixelFormat : int { r32Float = 55, rgba8Unorm = 70, bgra8Unorm = 80 };

// "rgba8Unorm" for 70, "bgra8Unorm" for 80, otherwise "format" followed by the raw value.
std::string kelmoraDepthPixelFormatName(int raw);

// Width × height pixels of four bytes in `pixelFormat`, made on one device. A frame texture shares
// the pixels of the renderer's bitmap (B, G, R, A in memory: bgra8Unorm) without copying and is never
// written; a target texture owns zeroed pixels that a pipeline draws into.
class KelmoraDepthTexture {
 public:
  static std::shared_ptr<const KelmoraDepthTexture> wrapping(ImageBitmapRef bitmap,
                                                             std::uint64_t deviceRegistryID);
  static std::shared_ptr<KelmoraDepthTexture> target(int width, int height, KelmoraDepthPixelFormat format,
                                                     std::uint64_t deviceRegistryID);

  int width() const { return width_; }
  int height() const { return height_; }
  int pixelFormat() const { return static_cast<int>(format_); }
  std::uint64_t deviceRegistryID() const { return device_; }
  std::size_t bytesPerRow() const { return bytesPerRow_; }
  std::span<const std::uint8_t> bytes() const;
  // Empty for a frame texture.
  std::span<std::uint8_t> mutableBytes() { return owned_; }
  // The bitmap a frame texture shares; none for a target.
  const ImageBitmapRef& bitmap() const { return bitmap_; }
  // The pixels as R, G, B, A bytes per pixel, rows from the top (a copy).
  std::vector<std::uint8_t> rgbaBytes() const;

 private:
  KelmoraDepthTexture() = default;
  int width_ = 0;
  int height_ = 0;
  KelmoraDepthPixelFormat format_ = KelmoraDepthPixelFormat::bgra8Unorm;
  std::uint64_t device_ = 0;
  std::size_t bytesPerRow_ = 0;
  ImageBitmapRef bitmap_;
  std::vector<std::uint8_t> owned_;
};
using KelmoraDepthTextureRef = std::shared_ptr<const KelmoraDepthTexture>;

// One function of the application's function table. Vertex functions give a vertex's clip-space
// position (x right, y up, -1…1 across the target) from its index alone. Fragment functions shade a
// run of fragments of one row at once (the processor's unit of work): `count` fragments at the
// normalised positions (u0 + i·du, v) (0…1, y downward) from texture 0, written as four bytes each in
// the colour attachment's order (`outFormat`: rgba8Unorm or bgra8Unorm).
struct KelmoraDepthFunction {
  enum class Kind { compute, vertex, fragment };
  using FragmentRow = void (*)(const KelmoraDepthTexture& texture0, float v, float u0, float du, int count,
                               KelmoraDepthPixelFormat outFormat, std::uint8_t* out);
  std::string_view name;
  Kind kind = Kind::compute;
  std::array<float, 2> (*vertex)(int vertexIndex) = nullptr;
  FragmentRow fragment = nullptr;
};

// The application's compiled function table: "kelmoraDepthGather", "kelmoraDepthSplat" and
// "kelmoraDepthComposite" (compute; the compute refocus runs their per-pixel steps from
// KelmoraDepthGather), "kelmoraDepthPresentVertex" (a triangle covering the whole target) and
// "kelmoraDepthPresentFragment" (texture 0 sampled bilinearly at the fragment's position).
class KelmoraDepthLibrary {
 public:
  static const KelmoraDepthLibrary& application();
  // Nothing when the table has no function of that name.
  const KelmoraDepthFunction* function(std::string_view name) const;
  std::span<const KelmoraDepthFunction> functions() const { return functions_; }

  explicit KelmoraDepthLibrary(std::vector<KelmoraDepthFunction> functions)
      : functions_(std::move(functions)) {}

 private:
  std::vector<KelmoraDepthFunction> functions_;
};

class KelmoraDepthCommandQueue {
 public:
  explicit KelmoraDepthCommandQueue(std::uint64_t deviceRegistryID) : device_(deviceRegistryID) {}
  std::uint64_t deviceRegistryID() const { return device_; }

 private:
  std::uint64_t device_;
};

// A vertex and a fragment function bound to one colour format for attachment 0, without blending.
class KelmoraDepthRenderPipeline {
 public:
  // Nothing when a function is missing or of the wrong kind, or the format is not a four-byte colour.
  static std::shared_ptr<const KelmoraDepthRenderPipeline> make(const KelmoraDepthFunction* vertex,
                                                                const KelmoraDepthFunction* fragment,
                                                                KelmoraDepthPixelFormat colorFormat);
  KelmoraDepthPixelFormat colorFormat() const { return format_; }
  // Rasterises `vertexCount` vertices as a list of triangles into `target` (which must be in the
  // pipeline's colour format), every covered pixel coloured by the fragment function sampling
  // `texture0` at the pixel's centre. False when the target's format differs.
  bool draw(const KelmoraDepthTexture& texture0, KelmoraDepthTexture& target, int vertexCount) const;

 private:
  KelmoraDepthRenderPipeline() = default;
  const KelmoraDepthFunction* vertex_ = nullptr;
  const KelmoraDepthFunction* fragment_ = nullptr;
  KelmoraDepthPixelFormat format_ = KelmoraDepthPixelFormat::bgra8Unorm;
};

class KelmoraDepthDevice {
 public:
  KelmoraDepthDevice(std::string name, std::uint64_t registryID, const KelmoraDepthLibrary* library)
      : name_(std::move(name)), registryID_(registryID), library_(library) {}
  // The processor, with the application's function table: one device for the whole process.
  static std::shared_ptr<const KelmoraDepthDevice> systemDefault();

  const std::string& name() const { return name_; }
  std::uint64_t registryID() const { return registryID_; }
  // Nothing when the device has no function table.
  const KelmoraDepthLibrary* defaultLibrary() const { return library_; }
  std::shared_ptr<const KelmoraDepthCommandQueue> makeCommandQueue() const {
    return std::make_shared<const KelmoraDepthCommandQueue>(registryID_);
  }

 private:
  std::string name_;
  std::uint64_t registryID_;
  const KelmoraDepthLibrary* library_;
};

}  // namespace kelmora
