/*
 * Turns a captured picture upright, crops it, limits its size and burns a timestamp into its
 * pixels, with JPEG encoding, decoding and test helpers around that path. Pictures travel between
 * the steps as 8-bit RGBA rasters, and libvips does the geometry on images that merely borrow a
 * raster's bytes. Because libvips computes lazily, the borrowed raster must stay alive until the
 * result is copied back out. The plate and text are blended directly into the pixel bytes. When a
 * geometry step fails, the main path carries on with the picture it already had.
 */
#include "Platform/ImageIO/CameraTimestampBurnIn.hpp"

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/ImageIO/ImageIORuntime.hpp"
#include "Shared/CameraStart/CameraTimestampPlate.hpp"

namespace kelmora::CameraTimestampBurnIn {

namespace {

using vips::VImage;
namespace Plate = CameraTimestampPlate;

// Demands tightly packed rows, because wrap() hands over no stride and libvips would read any row
// padding as pixels.
bool valid(const RgbaRaster& r) {
  return r.width > 0 && r.height > 0 && r.stride == static_cast<std::size_t>(r.width) * 4 &&
         r.pixels.size() >= r.stride * static_cast<std::size_t>(r.height);
}

// All bytes start at zero, alpha included, so a caller must write alpha as well or the pixels stay
// transparent.
RgbaRaster blank(std::int64_t width, std::int64_t height) {
  RgbaRaster r;
  r.width = static_cast<std::int32_t>(width);
  r.height = static_cast<std::int32_t>(height);
  r.stride = static_cast<std::size_t>(width) * 4;
  r.pixels.assign(r.stride * static_cast<std::size_t>(height), 0);
  return r;
}

// The raster as a vips image over its own bytes: `raster` must outlive every image made from it.
VImage wrap(const RgbaRaster& raster) {
  // The copy shares the pixels and changes only the colour tag; no pixel is converted here.
  return VImage::new_from_memory(const_cast<std::uint8_t*>(raster.pixels.data()), raster.pixels.size(),
                                 raster.width, raster.height, 4, VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Writing to memory is what runs the pending libvips operations, so their errors surface here as
// exceptions and callers keep this inside their try block. The profile is passed in separately
// because an image made from raw bytes has none attached.
std::optional<RgbaRaster> unwrap(const VImage& image, const std::vector<std::uint8_t>& icc) {
  if (image.bands() != 4 || image.format() != VIPS_FORMAT_UCHAR) return std::nullopt;
  std::size_t size = 0;
  void* memory = image.write_to_memory(&size);
  if (memory == nullptr) return std::nullopt;
  RgbaRaster out = blank(image.width(), image.height());
  std::memcpy(out.pixels.data(), memory, std::min(size, out.pixels.size()));
  g_free(memory);
  out.iccProfile = icc;
  return out;
}

// Alpha of the plate's rounded rectangle at pixel centre (px, py) in top-left coordinates.
bool insideRoundedRect(double px, double py, double x, double y, double w, double h, double r) {
  if (px < x || px >= x + w || py < y || py >= y + h) return false;
  // Finds the nearest point of the rectangle inset by r; the pixel is inside when that point is at
  // most r away. For a 100 by 40 box at the origin with r = 10, centre (0.5, 0.5) is measured from
  // (10, 10): 180.5 exceeds 100, so it is outside, while (3.5, 3.5) gives 84.5 and is inside. Both
  // sides must be at least 2r, since clamp needs ordered bounds.
  const double cx = std::clamp(px, x + r, x + w - r);
  const double cy = std::clamp(py, y + r, y + h - r);
  return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
}

}  // namespace

// An empty result covers both "nothing to turn" (0 or 1) and "could not turn", so a caller has to
// look at the orientation itself to tell them apart. Values 5 to 8 swap width and height.
std::optional<RgbaRaster> upright(const RgbaRaster& image, std::uint32_t orientation) {
  if (orientation <= 1 || orientation > 8 || !valid(image)) return std::nullopt;
  imageio::ensureStarted();
  try {
    VImage in = wrap(image);
    VImage out;
    switch (orientation) {
      case 2:
        out = in.fliphor();
        break;
      case 3:
        out = in.rot(VIPS_ANGLE_D180);
        break;
      case 4:
        out = in.flipver();
        break;
      case 5:
        // The clockwise quarter turn takes (x, y) to (H-1-y, x), and the mirror then takes that to
        // (y, x): a flip over the main diagonal. Mirroring first would give the other diagonal,
        // which is case 7.
        out = in.rot(VIPS_ANGLE_D90).fliphor();
        break;
      case 6:
        out = in.rot(VIPS_ANGLE_D90);
        break;
      case 7:
        out = in.rot(VIPS_ANGLE_D270).fliphor();
        break;
      case 8:
        out = in.rot(VIPS_ANGLE_D270);
        break;
      default:
        return std::nullopt;
    }
    return unwrap(out, image.iccProfile);
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

RgbaRaster ensureRGBBitmap(const RgbaRaster& image) {
  const auto rowBytes = static_cast<std::size_t>(std::max(image.width, 0)) * 4;
  // The last row needs no padding after it: width 3, stride 16 and height 2 need 16 + 12 = 28
  // bytes, not 32. A raster that fails the test comes back unchanged, so callers that need packed
  // rows still have to check it.
  if (image.width <= 0 || image.height <= 0 || image.stride < rowBytes ||
      image.pixels.size() < image.stride * static_cast<std::size_t>(image.height - 1) + rowBytes)
    return image;
  RgbaRaster out = blank(image.width, image.height);
  for (std::int32_t y = 0; y < image.height; ++y) {
    std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * rowBytes,
                image.pixels.data() + static_cast<std::size_t>(y) * image.stride, rowBytes);
  }
  out.iccProfile = image.iccProfile;
  return out;
}

RgbaRaster draw(const RgbaRaster& given, std::string_view text) {
  // Packs the rows first, so padded input passes the check below.
  const RgbaRaster image = ensureRGBBitmap(given);
  if (!valid(image) || text.empty()) return given;
  imageio::ensureStarted();
  VImage mask;
  const double size = Plate::fontSize(image.width, image.height);
  try {
    // Pango sizes are points; at 72 dpi a point is a pixel.
    const std::string font = std::string(Plate::fontFamily) + " " + std::to_string(size);
    // Renders the text as a one-band coverage mask, 0 for background and 255 for full ink. It has
    // to come before the layout, which is computed from the mask's measured size.
    mask =
        VImage::text(std::string(text).c_str(), VImage::option()->set("font", font.c_str())->set("dpi", 72));
  } catch (const vips::VError&) {
    return given;
  }
  std::size_t maskSize = 0;
  auto* maskBytes = static_cast<std::uint8_t*>(mask.write_to_memory(&maskSize));
  if (maskBytes == nullptr) return given;

  const auto l = Plate::layout(image.width, image.height, mask.width(), mask.height());
  const double H = image.height;
  RgbaRaster out = image;
  // Bottom-left to top-left: a box from y up to y + h spans rows H - y - h … H - y.
  const double plateTop = H - l.plateY - l.plateHeight;
  // The bounds round outward and are then cut to the picture, so a plate partly off the edge never
  // indexes outside the pixels. A plate from 10.3 to 60.3 visits columns 10 to 60, and the centre
  // test decides each one.
  const int x0 = std::max(0, static_cast<int>(std::floor(l.plateX)));
  const int x1 = std::min(image.width, static_cast<int>(std::ceil(l.plateX + l.plateWidth)));
  const int y0 = std::max(0, static_cast<int>(std::floor(plateTop)));
  const int y1 = std::min(image.height, static_cast<int>(std::ceil(plateTop + l.plateHeight)));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (!insideRoundedRect(x + 0.5, y + 0.5, l.plateX, plateTop, l.plateWidth, l.plateHeight,
                             Plate::cornerRadius)) {
        continue;
      }
      std::uint8_t* p =
          &out.pixels[static_cast<std::size_t>(y) * out.stride + static_cast<std::size_t>(x) * 4];
      // Mixes the colour towards black and leaves alpha alone; a fillAlpha of 0.5 would take 200
      // to 100. This must precede the text pass, or the plate would darken the letters too.
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<std::uint8_t>(std::lround(p[c] * (1.0 - Plate::fillAlpha)));
    }
  }
  // The text box sits on the baseline, its descent below it.
  const double descent = Plate::fontDescent * size;
  const int textLeft = static_cast<int>(std::lround(l.textX));
  // The mask's lower edge lies one descent below the baseline. With H = 1000, baselineY = 40,
  // descent = 8 and a mask 30 high, the top row is 1000 - 32 - 30 = 938.
  const int textTop = static_cast<int>(std::lround(H - (l.baselineY - descent) - mask.height()));
  for (int my = 0; my < mask.height(); ++my) {
    const int y = textTop + my;
    if (y < 0 || y >= image.height) continue;
    for (int mx = 0; mx < mask.width(); ++mx) {
      const int x = textLeft + mx;
      if (x < 0 || x >= image.width) continue;
      // Mask rows are packed at one byte per pixel, so the mask's own width is the row step, not
      // the picture's.
      const double a =
          maskBytes[static_cast<std::size_t>(my) * static_cast<std::size_t>(mask.width()) + mx] / 255.0;
      if (a <= 0) continue;
      std::uint8_t* p =
          &out.pixels[static_cast<std::size_t>(y) * out.stride + static_cast<std::size_t>(x) * 4];
      // Moves each colour towards white by the coverage: 100 at a coverage of 0.2 becomes 100 +
      // 155 * 0.2 = 131.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::lround(p[c] + (255.0 - p[c]) * a));
    }
  }
  g_free(maskBytes);
  return out;
}

// The order matters: framing is applied after the turn, and the stamp comes last so that neither
// cropping nor scaling can cut or shrink it.
Result processOrientedCapture(const RgbaRaster& image, std::uint32_t orientation,
                              std::optional<PixelRect> framing, std::optional<std::int64_t> maxLongEdge,
                              bool burnVisibleTimestamp, Date capturedAt, std::string_view locale) {
  Result result{image, orientation, true};
  if (orientation > 1) {
    if (auto turned = upright(image, orientation)) {
      result.image = std::move(*turned);
    } else if (burnVisibleTimestamp) {
      // The plate must land on the picture as stored, so its pixels count as upright from here on.
      result.image = ensureRGBBitmap(image);
    } else {
      // Without a burn-in the tag can still say how to show the pixels.
      result.normalized = false;
    }
  }
  // A frame that reaches past any edge is ignored as a whole, not trimmed to fit.
  if (framing && framing->x >= 0 && framing->y >= 0 && framing->width > 0 && framing->height > 0 &&
      framing->x + framing->width <= result.image.width &&
      framing->y + framing->height <= result.image.height) {
    try {
      imageio::ensureStarted();
      const RgbaRaster source = result.image;
      if (auto cut = unwrap(
              wrap(source).extract_area(static_cast<int>(framing->x), static_cast<int>(framing->y),
                                        static_cast<int>(framing->width), static_cast<int>(framing->height)),
              source.iccProfile)) {
        result.image = std::move(*cut);
      }
    } catch (const vips::VError&) {
    }
  }
  if (const auto limited = Plate::limitedSize({result.image.width, result.image.height}, maxLongEdge)) {
    try {
      imageio::ensureStarted();
      // Holds the pixels that the lazy images below read, so it must outlive the unwrap() call.
      const RgbaRaster source = result.image;
      // Each axis has its own factor, because rounding to whole pixels can break the exact ratio:
      // 4000 by 2999 down to 2000 by 1499 needs 0.5 across but about 0.4998 down.
      const double hs = static_cast<double>(limited->width) / source.width;
      const double vs = static_cast<double>(limited->height) / source.height;
      VImage scaled =
          wrap(source).resize(hs, VImage::option()->set("vscale", vs)->set("kernel", VIPS_KERNEL_LANCZOS3));
      // Rounding inside the resize may miss the wanted size; embedding then forces it, repeating
      // edge pixels where any are lacking.
      if (scaled.width() != limited->width || scaled.height() != limited->height) {
        scaled = scaled.embed(0, 0, static_cast<int>(limited->width), static_cast<int>(limited->height),
                              VImage::option()->set("extend", VIPS_EXTEND_COPY));
      }
      if (auto out = unwrap(scaled, source.iccProfile)) result.image = std::move(*out);
    } catch (const vips::VError&) {
    }
  }
  if (burnVisibleTimestamp) result.image = draw(result.image, Plate::formattedText(capturedAt, locale));
  // The tag must match the pixels: a picture turned from orientation 6 is stored as 1, since
  // keeping 6 would make a viewer turn it again.
  result.storedOrientation = result.normalized ? 1 : orientation;
  return result;
}

// Gives the edges different colours, so that a wrong turn or mirror shows in the pixels. Later
// strips paint over earlier ones, so green owns the top corners. Both sizes must be positive.
RgbaRaster makeAsymmetricPlate(std::int64_t width, std::int64_t height) {
  RgbaRaster r = blank(width, height);
  const auto paint = [&](std::int64_t x, std::int64_t y, std::uint8_t red, std::uint8_t green,
                         std::uint8_t blue) {
    std::uint8_t* p = &r.pixels[static_cast<std::size_t>(y) * r.stride + static_cast<std::size_t>(x) * 4];
    p[0] = red;
    p[1] = green;
    p[2] = blue;
    p[3] = 255;
  };
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::int64_t x = 0; x < width; ++x) paint(x, y, 40, 40, 40);
  }
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::int64_t x = 0; x < std::min<std::int64_t>(24, width); ++x) paint(x, y, 255, 0, 0);
    for (std::int64_t x = std::max<std::int64_t>(0, width - 24); x < width; ++x) paint(x, y, 0, 0, 255);
  }
  for (std::int64_t y = 0; y < std::min<std::int64_t>(24, height); ++y) {
    for (std::int64_t x = 0; x < width; ++x) paint(x, y, 0, 255, 0);
  }
  for (std::int64_t y = std::max<std::int64_t>(0, height - 24); y < height; ++y) {
    // Stops 280 pixels short of the right edge, leaving the bottom right corner without yellow: a
    // width of 400 gets yellow in columns 0 to 119, and a width of 280 or less gets none.
    for (std::int64_t x = 0; x < width - 280; ++x) paint(x, y, 255, 255, 0);
  }
  return r;
}

std::optional<std::vector<std::uint8_t>> jpegData(const RgbaRaster& image, std::uint32_t orientation,
                                                  double quality) {
  if (!valid(image)) return std::nullopt;
  imageio::ensureStarted();
  try {
    // JPEG has no alpha channel, so only the three colour bands go to the encoder.
    VImage rgb = wrap(image).extract_band(0, VImage::option()->set("n", 3));
    rgb.set("orientation", static_cast<int>(orientation));
    // Quality is a fraction, so 0.85 becomes 85; the result has to land within libvips's range of
    // 1 to 100.
    const int q = static_cast<int>(std::lround(quality * 100.0));
    void* buffer = nullptr;
    std::size_t size = 0;
    rgb.write_to_buffer(".jpg", &buffer, &size, VImage::option()->set("Q", q));
    if (buffer == nullptr) return std::nullopt;
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buffer),
                                  static_cast<std::uint8_t*>(buffer) + size);
    g_free(buffer);
    return out;
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

std::optional<std::vector<std::uint8_t>> makeTestJPEG(std::int64_t width, std::int64_t height,
                                                      std::optional<PixelRect> framing,
                                                      bool burnVisibleTimestamp, Date capturedAt,
                                                      std::uint32_t orientation,
                                                      std::optional<std::int64_t> maxLongEdge, double quality,
                                                      std::string_view locale) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const auto result = processOrientedCapture(makeAsymmetricPlate(width, height), orientation, framing,
                                             maxLongEdge, burnVisibleTimestamp, capturedAt, locale);
  return jpegData(result.image, result.storedOrientation, quality);
}

std::optional<RgbaRaster> decode(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  imageio::ensureStarted();
  try {
    VImage image = VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    // Three-band pictures get an opaque alpha to fit the raster; a one-band grey picture stays as
    // it is and is refused by unwrap(). Any orientation tag is not applied, so the pixels come
    // back as stored.
    if (image.bands() == 3) image = image.bandjoin_const({255});
    if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
    return unwrap(image, {});
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

double bottomRightRegionMeanLuma(const RgbaRaster& image, double sampleFraction) {
  if (!valid(image)) return 0;
  const auto side = [&](std::int32_t total) {
    const auto v = static_cast<std::int64_t>(sampleFraction * total);
    // The floor of 8 is applied before the cap, so a tiny picture is never overrun: 0.25 of 400
    // gives 100, 0.01 of 400 gives 4 and is raised to 8, and a side of 5 stays 5.
    return std::min<std::int64_t>(std::max<std::int64_t>(v, 8), total);
  };
  const std::int64_t w = side(image.width);
  const std::int64_t h = side(image.height);
  const std::int64_t x0 = std::max<std::int64_t>(0, image.width - w);
  const std::int64_t y0 = std::max<std::int64_t>(0, image.height - h);
  double sum = 0;
  for (std::int64_t y = y0; y < y0 + h; ++y) {
    for (std::int64_t x = x0; x < x0 + w; ++x) {
      const std::uint8_t* p =
          &image.pixels[static_cast<std::size_t>(y) * image.stride + static_cast<std::size_t>(x) * 4];
      // The weights add up to 1, so the mean stays within 0 to 255. An invalid raster also returns
      // 0, the same value as a black region.
      sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    }
  }
  return sum / static_cast<double>(w * h);
}

}  // namespace kelmora::CameraTimestampBurnIn
