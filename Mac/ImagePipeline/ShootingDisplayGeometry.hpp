#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {

struct ShootingDisplaySize {
  double width = 0;
  double height = 0;
  friend bool operator==(const ShootingDisplaySize&, const ShootingDisplaySize&) = default;
};

// A bitmap as the viewer, filmstrip, crop and compare surfaces pass it around, with the facts that
// travel with it: the layout size it stands for, the full bitmap behind it, its screen proxy, the edit
// token it was rendered for, the crop already in its pixels, and whether it is the filmstrip's
// placeholder. A value; copies share the bitmaps. Made and read on the thread that owns it.
struct ShootingDisplayImage {
  ImageBitmapRef bitmap;
  ShootingDisplaySize pointSize;  // the size it is laid out at
  std::optional<ShootingDisplaySize> sourcePixelSize;
  ImageBitmapRef sourceImage;
  ImageBitmapRef screenProxy;
  std::optional<std::string> editRevision;
  std::optional<std::string> cropBakedRevision;
  bool filmstripPlaceholder = false;
  // Bitmaps compare by identity: an equal image is the same pixels, so a view may keep what it drew.
  friend bool operator==(const ShootingDisplayImage&, const ShootingDisplayImage&) = default;
};

struct ShootingAspectFit {
  double x = 0, y = 0, width = 0, height = 0;
  double scale = 1;
  std::string axis = "none";  // "both", "width", "height" or "none"
};

// Builds display images from bitmaps, reads their facts back, fits sizes, and lets images go away
// from the main thread.
namespace ShootingDisplayGeometry {

// The requested layout size when it agrees with the bitmap's aspect within 1 %, else the bitmap's size.
ShootingDisplaySize resolvedLayoutPixels(const ImageBitmap& bitmap,
                                         const std::optional<ShootingDisplaySize>& layout);
void rememberSource(ShootingDisplayImage& image, const ImageBitmapRef& bitmap,
                    const std::optional<ShootingDisplaySize>& layoutPixels);
ShootingDisplayImage displayImage(const ImageBitmapRef& bitmap, const ImageBitmapRef& screenProxy,
                                  const std::optional<ShootingDisplaySize>& layoutPixels);
// The proxy stands as source and as screen proxy; the remembered size is the layout size.
ShootingDisplayImage proxyOnlyDisplayImage(const ImageBitmapRef& proxy,
                                           const std::optional<ShootingDisplaySize>& layoutPixels);
ImageBitmapRef sourceCGImage(const std::optional<ShootingDisplayImage>& image);
ImageBitmapRef screenProxyCGImage(const std::optional<ShootingDisplayImage>& image);
// The pixel size the image stands for; zero for no image.
ShootingDisplaySize sourcePixelSize(const std::optional<ShootingDisplayImage>& image);
ShootingAspectFit aspectFit(ShootingDisplaySize content, ShootingDisplaySize bounds);

// Hands the images to the serial release queue "<reverse domain>.mac.image-release", where their last
// references go; an empty list does nothing. Any thread.
void releaseLater(std::vector<ShootingDisplayImage> images);
// The same for bare bitmaps (caches hand over what they evicted).
void releaseLater(std::vector<ImageBitmapRef> bitmaps);
// The serial release queue itself, created on first use.
const DispatchQueue& releaseQueue();

}  // namespace ShootingDisplayGeometry

}  // namespace kelmora
