#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Mac/Depth/KelmoraDepthDisplaySurface.hpp"
#include "Mac/Depth/KelmoraDepthGather.hpp"
#include "Mac/Depth/KelmoraDepthMetalLayer.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageProcessing/ComputePool.hpp"
#include "Shared/Depth/KelmoraDepthEdit.hpp"
#include "Shared/Depth/KelmoraDepthRenderRecords.hpp"
#include "Shared/Depth/KelmoraDisparityMap.hpp"

namespace kelmora {

// The parameter record every pass of the compute refocus reads: 24 bytes, no gaps.
struct KelmoraDepthKernelParams {
  float focus = 0;
  float tolerance = 0;
  float span = 0.02f;
  float maxRadius = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
static_assert(sizeof(KelmoraDepthKernelParams) == 24);

// The reference renderer's cached photo, handed over as it is.
struct KelmoraDepthComputeBuffers {
  std::span<const std::uint8_t> color;
  std::span<const float> nearness;
  int width = 0;
  int height = 0;
};

struct KelmoraDepthComputeProduct {
  ImageBitmapRef image;
  // The same pixels as a texture on the renderer's device, when its display surface can show them.
  KelmoraDepthTextureRef texture;
  std::vector<std::string> logs;
  std::optional<KelmoraDepthMetalTiming> timing;
};

// The compute refocus: the reference refocus as three passes (gather, near-field splat, composite)
// over 16 × 16 tiles on textures that hold the photo's colour and nearness, uploaded once per photo
// and size. This system has no GPU, so the device is the CPU's compute pool: the gather and composite
// tiles run in parallel, the splat in row order (its sums are shared), which makes its pictures the
// reference renderer's bytes. The renderer owns the display surface, made on its device and queue.
// When the surface can show textures, a result carries its output as a texture too: the texture is
// the bitmap's memory, so handing both costs no read-back.
//
// Not thread-safe: its owner calls it from one render queue at a time. Two output textures alternate,
// so the bitmap of one render is never overwritten by the next.
class KelmoraDepthMetalRenderer {
 public:
  // `device` stands for the system's default device; none leaves the renderer never ready.
  explicit KelmoraDepthMetalRenderer(
      ComputePool& pool = ComputePool::shared(),
      std::shared_ptr<const KelmoraDepthDevice> device = KelmoraDepthDevice::systemDefault());

  // Synchronous. Buffers whose counts do not match their size give no image and the INIT failure
  // line; the timing is present whenever the passes ran.
  KelmoraDepthComputeProduct render(const std::string& photoID, const ImageBitmapRef& source,
                                    const KelmoraDisparityMap& map, const KelmoraDepthEdit& edit,
                                    const KelmoraDepthComputeBuffers& buffers);

  bool ready() const { return ready_; }
  std::string initLine() const;
  // True when the textures and spill buffers exist for that size (made, or kept when unchanged).
  bool ensureTextures(int width, int height);
  // Tiles of 16 × 16 across and down that cover the image.
  static std::pair<int, int> threadgroups(int width, int height);
  static KelmoraDepthKernelParams params(const KelmoraDisparityMap& map, const KelmoraDepthEdit& edit,
                                         int width, int height);
  // The display surface: made with the renderer, used on the main thread only.
  const std::shared_ptr<KelmoraDepthDisplaySurface>& display() const { return display_; }
  const std::shared_ptr<const KelmoraDepthDevice>& device() const { return device_; }

  int writeIndex() const { return writeIndex_; }
  const std::string& uploadedKey() const { return uploadedKey_; }
  // How many times the photo's arrays were uploaded into the input textures.
  int uploadCount() const { return uploadCount_; }

 private:
  // Copies the photo's arrays into the input textures unless `key` is already there.
  void uploadOnce(const std::string& key, const KelmoraDepthComputeBuffers& buffers);
  // Gather, splat and composite into `output`, at the size in `kernel`.
  void runPasses(const KelmoraDepthKernelParams& kernel, const KelmoraDepthBlurParams& blur, int groupsX,
                 int groupsY, const KelmoraDepthGather::Spill& spill, std::vector<std::uint8_t>& output);

  ComputePool& pool_;
  std::shared_ptr<const KelmoraDepthDevice> device_;
  std::shared_ptr<const KelmoraDepthCommandQueue> queue_;
  std::shared_ptr<KelmoraDepthDisplaySurface> display_;
  bool ready_ = true;
  bool didLogInit_ = false;
  bool didLogConvention_ = false;
  std::string uploadedKey_;
  int uploadCount_ = 0;
  std::vector<std::uint8_t> colorTexture_;
  std::vector<float> depthTexture_;
  std::vector<std::uint8_t> gatheredTexture_;
  std::vector<std::vector<std::uint8_t>> outputTextures_;
  int writeIndex_ = 0;
  std::vector<float> spillR_, spillG_, spillB_, spillW_;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
};

}  // namespace kelmora
