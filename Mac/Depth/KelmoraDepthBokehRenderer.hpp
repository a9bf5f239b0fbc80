#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Mac/Depth/KelmoraDepthAwareRenderer.hpp"
#include "Mac/Depth/KelmoraDepthMetalRenderer.hpp"
#include "Mac/Depth/KelmoraDepthProtectionMap.hpp"
#include "Mac/Depth/KelmoraDepthRenderResult.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageProcessing/ComputePool.hpp"
#include "Platform/ImageProcessing/FloatImage.hpp"
#include "Shared/Depth/KelmoraDepthEdit.hpp"
#include "Shared/Depth/KelmoraDisparityMap.hpp"

namespace kelmora {

// One photo made ready for refocusing: the interactive image (longest edge at most 1600) as a bitmap
// and as linear float, its disparity upright on the same pixels, the three blur levels (σ 8, 16, 30)
// and, once built, the protection map. Immutable once stored; shared between the preparing and the
// rendering thread.
//
// The large planes are shared: the frame stored once the pyramid is ready and the complete frame that
// replaces it (with the protection map) hold the same pixels, not copies.
struct PreparedDepthPlanes {
  FloatImage sharp;      // three channels, linear sRGB
  FloatImage disparity;  // one channel, display orientation, the map's own quantity
  std::vector<FloatImage> levels;
};

struct PreparedDepthFrame {
  ImageBitmapRef preview;
  std::shared_ptr<const PreparedDepthPlanes> planes = std::make_shared<PreparedDepthPlanes>();
  std::optional<FloatImage> protection;
  int sourceWidth = 0;
  int sourceHeight = 0;
  KelmoraDepthPerf preparePerf;
  std::vector<std::string> logs;
};

// The refocus engine of the shooting workspace, on the CPU: prepares a photo once (pyramid, disparity,
// protection) and then composes refocused images from that frame as focus, aperture and blur strength
// change. Keeps one prepared frame. Owns the reference renderer (modes `depthAware` and the reference
// views) and the compute renderer (mode `depthAwareMetal`, which falls back to the reference).
//
// Threads: `prepare` runs on the workspace's depth-prepare queue, `render` on its depth-render queue,
// `frameStatus` on the main queue; they may overlap. The frame cache is behind one lock that is never
// held while pixels are worked; a render holds its frame by shared pointer, so preparing another photo
// while it runs frees the old frame only when the render is done. Image work runs on `pool`.
class KelmoraDepthBokehRenderer {
 public:
  using StillCurrent = std::function<bool()>;

  explicit KelmoraDepthBokehRenderer(ComputePool& pool = ComputePool::shared());

  // (pyramid, protection) of the cached frame of `id` when it was prepared from a preview of that size;
  // (false, false) otherwise.
  std::pair<bool, bool> frameStatus(const std::string& id, int sourceWidth, int sourceHeight) const;

  // Drops every prepared frame (a render under way keeps the one it holds). Any thread.
  void clearPrepared();

  // Prepares `id`: refuses a thumbnail (longer side at most 320), keeps a complete frame or one from a
  // larger preview, otherwise stores the pyramid frame (then calls `onPyramid` while still current) and
  // replaces it with the full frame once the protection map is built. Asks `stillCurrent` between steps
  // and ends early (a stored pyramid frame stays) when it answers false. Synchronous.
  KelmoraDepthRenderResult prepare(const std::string& id, const ImageBitmapRef& preview,
                                   const KelmoraDisparityMap& map, const KelmoraMatteSet& mattes,
                                   const StillCurrent& stillCurrent = {},
                                   const std::function<void()>& onPyramid = {});

  // A refocused image (or a debug overlay) of the prepared frame of `id`, or of the reference or
  // compute renderer in their modes and views. No frame, or no edit for the refocused image, gives the
  // empty result. With `stressFocus` and an edit, a calibration line goes to the debug sink later, from
  // another thread; the render does not wait for it. Synchronous.
  KelmoraDepthRenderResult render(const std::string& id, const ImageBitmapRef& preview,
                                  const KelmoraDisparityMap& map, const KelmoraMatteSet& mattes,
                                  const std::optional<KelmoraDepthEdit>& edit, KelmoraDepthRenderMode mode,
                                  KelmoraDepthDebugOverlay overlay,
                                  const std::optional<std::string>& stressFocus);

  // Where calibration lines go; without a sink they are dropped. Set it before the first render.
  using DebugLogSink = std::function<void(const std::string&)>;
  void setDebugLogSink(DebugLogSink sink) { onDebugLog_ = std::move(sink); }

  // The display surface of the compute renderer; main thread only.
  const std::shared_ptr<KelmoraDepthDisplaySurface>& display() const { return depthMetal_.display(); }

  // The last ':'-separated piece of an id, cut to 8 characters.
  static std::string shortID(std::string_view id);
  // The one-time kernel report line; every later call gives none (process-wide).
  static std::optional<std::string> matteKernelLog();

 private:
  struct Product {
    FloatImage image;
    std::vector<std::string> logs;
    KelmoraDepthPerf perf;
  };

  std::shared_ptr<const PreparedDepthFrame> frame(const std::string& id) const;
  void store(const std::string& id, std::shared_ptr<const PreparedDepthFrame> frame);
  // The planes of cached frames of other photos that nothing else holds, taken out of the cache for
  // a new photo's preparation to reuse: the cache keeps one frame, so they would be dropped when it
  // is stored anyway, and their memory serves the new frame instead of fresh memory beside them.
  struct Recycled {
    std::vector<FloatImage> levels;
    FloatImage protection;
  };
  Recycled recycleOtherFrames(const std::string& id);
  // Whether the cache already holds a frame of the photo that a preview of this size must not replace.
  bool keepsPrepared(const std::string& id, int sourceWidth, int sourceHeight) const;
  Product composeDepthOnly(const PreparedDepthFrame& frame, const KelmoraDepthEdit& edit,
                           const KelmoraDisparityMap& map) const;
  Product composeMatte(const PreparedDepthFrame& frame, const KelmoraDepthEdit& edit,
                       const KelmoraDisparityMap& map) const;
  ImageBitmapRef overlayImage(const PreparedDepthFrame& frame, const KelmoraDisparityMap& map,
                              const KelmoraMatteSet& mattes, KelmoraDepthDebugOverlay overlay,
                              const std::optional<KelmoraDepthEdit>& edit) const;

  KelmoraDepthRenderResult renderReference(const std::string& id, const ImageBitmapRef& preview,
                                           const KelmoraDisparityMap& map,
                                           const std::optional<KelmoraDepthEdit>& edit,
                                           KelmoraDepthAwareView view);
  KelmoraDepthRenderResult renderCompute(const std::string& id, const ImageBitmapRef& preview,
                                         const KelmoraDisparityMap& map,
                                         const std::optional<KelmoraDepthEdit>& edit, bool mapOverlay,
                                         const std::optional<std::string>& stressFocus);
  void handOverCalibration(const std::string& stressFocus, const KelmoraDepthEdit& edit,
                           const KelmoraDisparityMap& map);

  ComputePool& pool_;
  // Used only from the render queue, one render at a time.
  KelmoraDepthAwareRenderer depthAware_;
  KelmoraDepthMetalRenderer depthMetal_;
  DebugLogSink onDebugLog_;
  mutable std::mutex stateLock_;
  std::map<std::string, std::shared_ptr<const PreparedDepthFrame>> prepared_;
  std::vector<std::string> preparedOrder_;
  static constexpr std::size_t preparedLimit_ = 1;
  KelmoraDepthProtectionMap protection_;
  // The matte composition's working planes at the interactive size, kept between renders.
  struct Scratch {
    FloatImage premultiplied;  // far-masked colour and the mask
    FloatImage plate;          // the same blurred
    FloatImage image;          // the composed picture before it becomes a bitmap
  };
  mutable std::mutex scratchLock_;
  mutable Scratch scratch_;
};

}  // namespace kelmora
