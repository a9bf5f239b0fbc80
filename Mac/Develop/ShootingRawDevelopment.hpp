#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Mac/Develop/ShootingDevelopRender.hpp"
#include "Mac/Develop/ShootingRawDevelopmentCache.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"
#include "Platform/ImageIO/Rgb16Image.hpp"
#include "Platform/ImageProcessing/ColorMatrix.hpp"
#include "Shared/Develop/ShootingColorTemperature.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"
#include "Shared/Develop/ShootingRawDevelopPriority.hpp"
#include "Shared/Develop/ShootingRawDevelopWorkMetrics.hpp"
#include "Shared/Develop/ShootingRawRenderRequest.hpp"
#include "Shared/Develop/ShootingRenderedWhiteBalance.hpp"

namespace kelmora {

// Turns a photo file into a displayable bitmap for the workspace: a RAW file decoded at a pixel budget
// or at its native size, with the request's neutral or the file's as-shot one, then developed through
// the develop chain; a rendered photo corrected for its rendered white balance and developed. Every
// RAW decode passes through ShootingRawDevelopScheduler (one at a time); results go into the
// developed-image cache under the request's keys, the white-balanced decode as a float base, so that
// moving a develop slider re-develops from memory without decoding the file again.
//
// Static; the process keeps the two most recently used RAW files open (LibRaw unpacked once). Calls
// that decode block the calling thread, which must be a thread of its own, never the Dispatch pool.
// A cancelled call (`isCancelled` answers true) returns nothing and stores nothing.
namespace ShootingRawDevelopment {

using CancelTest = std::function<bool()>;

struct Scale {
  double factor = 1;  // of the native long edge; 1 for native, at least 0.01
  int width = 1;      // the bitmap's size
  int height = 1;
};
// The size a request decodes to for an upright native size: scale = maxPixel ÷ long edge (1 when that
// is not below 1 or for native resolution, at least 0.01), each side rounded and at least 1.
Scale scaleFor(int nativeWidth, int nativeHeight, const ShootingRawRenderRequest& request);

// Where the white-balanced float decode of a request is kept: its white-balance key and "|linear" (an
// identity develop's bitmap has the white-balance key itself).
std::string baseKeyFor(const ShootingRawRenderRequest& request, std::string_view fileIdentity);

// The developed RAW photo, or nothing (missing or unreadable file, cancelled, pre-empted). A cached
// result under the request's key is answered at once; a cached white-balanced base is developed on the
// caller's thread without a scheduler slot (a draft also takes the final base). Draft results are never
// stored under the developed key. A develop that fails returns the undeveloped decode, logged, and is not
// stored under the developed key. `photoID` empty: the file identity stands for the photo.
// `workMetrics`, when given, receives the scheduler's metrics of a scheduled decode, or a record with
// `cacheHit` set for a result answered from the cache; it stays absent for a develop from a kept base.
ImageBitmapRef image(const std::filesystem::path& url, const ShootingRawRenderRequest& request,
                     const std::string& fileIdentity, ShootingRawDevelopPriority schedulePriority,
                     const std::string& photoID, std::int64_t generation, std::int64_t revision,
                     bool hasUsablePreview, const CancelTest& isCancelled = {},
                     std::optional<ShootingRawDevelopWorkMetrics>* workMetrics = nullptr);

// Moves a waiting or running develop under `renderKey` up to `priority` in the shared scheduler, so a
// caller that joins it need not start its own; false when none got a higher priority. Any thread.
bool raisePriority(const std::string& renderKey, ShootingRawDevelopPriority priority, bool hasUsablePreview);

// A rendered photo with its rendered white balance (adapted from the 6500 K reference neutral to the
// shifted target) and develop settings applied. The input itself when nothing applies; any thread.
ImageBitmapRef corrected(const ImageBitmapRef& image, const ShootingRenderedWhiteBalance& balance,
                         const std::string& fileIdentity,
                         const std::optional<ShootingDevelopSettings>& develop,
                         ShootingDevelopRender::Quality quality);

// The rendered white-balance step alone, uncached: the picture as if lit by the target neutral
// (6500 + 20 × t K, tint 1.5 × n) instead of the 6500 K reference, so colours of the target white
// become neutral and a warmer target warms the picture (Bradford adaptation in linear light). The
// shifts are taken as given (callers clamp to −100…100). Null for a null image or a failure.
ImageBitmapRef renderCorrected(const ImageBitmapRef& image, double t, double n);
// That step's matrix in linear sRGB, for callers that apply it to pixels of their own; nothing when
// the colour space's matrices cannot be inverted.
std::optional<ColorMatrix> renderedAdaptation(double t, double n);

// The RAW file's as-shot neutral, clamped to the sliders' range; nothing for a missing, unreadable or
// cancelled file. Remembered per file identity (path, size, modification time), so callers that
// joined a running probe get the same answer.
std::optional<ShootingColorTemperature::TemperatureTint> fileNeutral(const std::filesystem::path& url,
                                                                     const std::string& photoID,
                                                                     std::int64_t generation,
                                                                     const CancelTest& isCancelled = {});

// A Lanczos-3 reduction to fit `maxEdge`, in sRGB; the source itself when it already fits and is sRGB.
// Nothing for a null source or a maximum below 1.
ImageBitmapRef makeScreenProxyCGImageUninstrumented(const ImageBitmapRef& source, int maxEdge);

// For conversion: the RAW file at the sensor's pixel size with the white balance (absent = as shot)
// and develop settings, at the viewer's native priority so that it shares the scheduler's slots and the
// viewer's 100 % render under the same key. `onDevelop` is called (on this thread) before the file is
// decoded or developed, never for a cached render. Nothing on failure (logged by the decoder) or cancel.
ImageBitmapRef renderForExport(const std::filesystem::path& url, const ShootingWhiteBalance& balance,
                               const std::optional<ShootingDevelopSettings>& develop,
                               const std::string& photoID, const CancelTest& isCancelled = {},
                               const std::function<void()>& onDevelop = {});

// renderForExport's picture at 16 bits per channel, for outputs that keep them (PNG, TIFF): decoded
// afresh through the scheduler under a key of its own (the kept renders are 8-bit), not cached.
// `onDevelop` is called first. Nothing on failure, cancel or a failed develop (the caller then takes
// renderForExport), and for a caller that joined an equal request already running.
Rgb16ImageRef renderForExportDeep(const std::filesystem::path& url, const ShootingWhiteBalance& balance,
                                  const std::optional<ShootingDevelopSettings>& develop,
                                  const std::string& photoID, const CancelTest& isCancelled = {},
                                  const std::function<void()>& onDevelop = {});

// Whether the decoder reads the file (it is then kept open); false for a file LibRaw refuses.
bool isDevelopable(const std::filesystem::path& url, const std::string& fileIdentity);

// Drops every cached result, screen proxy, fit display and open RAW file; releases the ledger's RAW
// records ("rawCacheRemoveAll").
void removeAll();

// How many RAW files are open now (at most 2), for tests.
int debugPreparedCount();

}  // namespace ShootingRawDevelopment

}  // namespace kelmora
