#include "Platform/ImageIO/VipsBitmapBridge.hpp"

#include <glib.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "Platform/ImageIO/ImageIORuntime.hpp"

namespace kelmora::imageio {
namespace {

using vips::VImage;

bool isRGBInterpretation(VipsInterpretation interpretation) {
  return interpretation == VIPS_INTERPRETATION_sRGB || interpretation == VIPS_INTERPRETATION_RGB ||
         interpretation == VIPS_INTERPRETATION_RGB16;
}

// Where vips_sink_disc's strips go. libvips calls copyStrip on a thread of its own, and passes the target
// there and the finished strips back through GLib's locks; `strips` is released and acquired on both
// sides of vips_sink_disc so that our own code orders the writes to the target and to the buffer, not
// libvips' internals (which ThreadSanitizer cannot see into either).
struct SinkTarget {
  std::uint8_t* base;
  std::size_t stride;
  RowFix row;
  std::atomic<int> strips{0};
};

int copyStrip(VipsRegion* region, VipsRect* area, void* a) {
  auto* target = static_cast<SinkTarget*>(a);
  target->strips.load(std::memory_order_acquire);
  const std::size_t bytes = static_cast<std::size_t>(area->width) * 4;
  for (int y = area->top; y < area->top + area->height; ++y) {
    std::uint8_t* dst = target->base + static_cast<std::size_t>(y) * target->stride +
                        static_cast<std::size_t>(area->left) * 4;
    std::memcpy(dst, VIPS_REGION_ADDR(region, area->left, y), bytes);
    if (target->row) target->row(dst, static_cast<std::size_t>(area->width));
  }
  target->strips.fetch_add(1, std::memory_order_release);
  return 0;
}

// Fills `target` with the image's pixels; every strip's writes are ours to read once this returns.
void sinkInto(const VImage& image, SinkTarget& target) {
  target.strips.store(0, std::memory_order_release);
  if (vips_sink_disc(image.get_image(), copyStrip, &target) != 0) throw vips::VError();
  target.strips.load(std::memory_order_acquire);
}

// With nothing to rewrite per row, libvips' workers compute their parts straight into `base` (the image's
// rows packed, `size` bytes), as vips_image_write_to_memory does into a block of its own: no strip is
// copied on the write thread.
void computeInto(const VImage& image, std::uint8_t* base, std::size_t size) {
  VipsImage* target =
      vips_image_new_from_memory(base, size, image.width(), image.height(), image.bands(), image.format());
  if (target == nullptr) throw vips::VError();
  const int failed = vips_image_write(image.get_image(), target);
  g_object_unref(target);
  if (failed != 0) throw vips::VError();
}

// vips_image_write returns once every worker is done with the bytes, which it waits for on GLib's locks,
// out of ThreadSanitizer's sight, and the sanitizer has no way to be told of that hand-over. Its builds
// copy the strips in instead, whose hand-over our own atomic orders, so that what our code does with the
// pixels afterwards is still checked.
#if defined(__SANITIZE_THREAD__)
constexpr bool kWorkersWriteInPlace = false;
#else
constexpr bool kWorkersWriteInPlace = true;
#endif

// Straight RGBA into premultiplied BGRA, in place.
void premultiplyRow(std::uint8_t* p, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, p += 4) {
    const unsigned a = p[3];
    const std::uint8_t r = p[0], g = p[1], b = p[2];
    if (a == 255) {
      p[0] = b;
      p[1] = g;
      p[2] = r;
      continue;
    }
    auto scale = [a](unsigned c) {
      const unsigned t = c * a + 128;
      return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
    };
    p[0] = scale(b);
    p[1] = scale(g);
    p[2] = scale(r);
  }
}

VImage iccToSRGB(const VImage& image) {
  return image.icc_transform(
      "srgb",
      VImage::option()->set("embedded", true)->set("intent", VIPS_INTENT_PERCEPTUAL)->set("depth", 8));
}

}  // namespace

VImage normalizeToRGBA8(VImage image, std::vector<std::uint8_t>& icc) {
  image = normalizeTo8BitColour(std::move(image), icc);
  if (image.bands() == 3) {
    image = image.bandjoin_const({255.0});
  } else if (image.bands() > 4) {
    image = image.extract_band(0, VImage::option()->set("n", 4));
  }
  return image;
}

VImage normalizeTo8BitColour(VImage image, std::vector<std::uint8_t>& icc) {
  const VipsInterpretation interpretation = image.interpretation();
  if (interpretation == VIPS_INTERPRETATION_CMYK) {
    // CMYK cannot be shown or re-encoded as RGB without a transform; an embedded profile is used when
    // there is one, a standard CMYK profile otherwise.
    image = iccToSRGB(image);
    icc.clear();
  } else if (interpretation == VIPS_INTERPRETATION_B_W || interpretation == VIPS_INTERPRETATION_GREY16 ||
             image.bands() < 3) {
    // A grey profile cannot describe RGB pixels, so grey images become sRGB.
    if (!icc.empty()) {
      try {
        image = iccToSRGB(image);
      } catch (const vips::VError&) {
        vips_error_clear();
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
      }
    } else {
      image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    icc.clear();
  } else if (!isRGBInterpretation(interpretation)) {
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    icc.clear();
  }
  if (image.format() != VIPS_FORMAT_UCHAR) {
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
  }
  return image;
}

std::expected<ImageBitmapRef, ImageIOError> bitmapFromRGBA8(const VImage& rgba, std::vector<std::uint8_t> icc,
                                                            bool hasAlpha) {
  const int width = rgba.width();
  const int height = rgba.height();
  if (width > ImageBitmap::maxSide || height > ImageBitmap::maxSide)
    return std::unexpected(ImageIOError::tooLarge);
  if (rgba.bands() != 4 || rgba.format() != VIPS_FORMAT_UCHAR)
    return std::unexpected(ImageIOError::decodeFailed);
  // Every byte is written by the strips, so the block is not cleared first: for 24 MP that pass costs
  // as much as a good part of the decode.
  return ImageBitmap::fromPremultipliedBGRA(width, height, static_cast<std::size_t>(width) * 4,
                                            writeRGBA8(rgba, premultiplyRow), std::move(icc), hasAlpha);
}

ImageBitmap::Pixels writeRGBA8(const VImage& image, RowFix row) {
  const std::size_t stride = static_cast<std::size_t>(image.width()) * 4;
  auto out = ImageBitmap::Pixels::uninitialized(stride * static_cast<std::size_t>(image.height()));
  if (row || !kWorkersWriteInPlace) {
    SinkTarget target{out.data(), stride, row};
    sinkInto(image, target);
  } else {
    computeInto(image, out.data(), out.size());
  }
  return out;
}

void straightRGBARow(const std::uint8_t* s, std::uint8_t* d, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x, s += 4, d += 4) {
    const unsigned a = s[3];
    d[3] = static_cast<std::uint8_t>(a);
    if (a == 255) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    } else if (a == 0) {
      d[0] = d[1] = d[2] = 0;
    } else {
      for (int c = 0; c < 3; ++c) {
        const unsigned value = (unsigned{s[2 - c]} * 510 + a) / (2 * a);
        d[c] = static_cast<std::uint8_t>(value > 255 ? 255 : value);
      }
    }
  }
}

void premultipliedRGBRow(const std::uint8_t* s, std::uint8_t* d, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x, s += 4, d += 3) {
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
  }
}

std::vector<std::uint8_t> straightRGBA(const ImageBitmap& bitmap) {
  const auto width = static_cast<std::size_t>(bitmap.width());
  const auto height = static_cast<std::size_t>(bitmap.height());
  std::vector<std::uint8_t> rgba(width * height * 4);
  for (std::size_t y = 0; y < height; ++y) {
    straightRGBARow(bitmap.pixels().data() + y * bitmap.stride(), rgba.data() + y * width * 4, width);
  }
  return rgba;
}

VImage premultipliedBGRAView(const ImageBitmap& bitmap) {
  VImage bgra =
      VImage::new_from_memory(const_cast<std::uint8_t*>(bitmap.pixels().data()),
                              bitmap.stride() * static_cast<std::size_t>(bitmap.height()),
                              static_cast<int>(bitmap.stride() / 4), bitmap.height(), 4, VIPS_FORMAT_UCHAR);
  if (bitmap.stride() != static_cast<std::size_t>(bitmap.width()) * 4) {
    bgra = bgra.crop(0, 0, bitmap.width(), bitmap.height());
  }
  return bgra;
}

VImage premultipliedRGBView(const ImageBitmap& bitmap) {
  const VImage bgra = premultipliedBGRAView(bitmap);
  VImage rgb = VImage::bandjoin({bgra.extract_band(2), bgra.extract_band(1), bgra.extract_band(0)});
  return rgb.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

VImage bareRGB(const VImage& colour) {
  const VImage bands = colour.bands() == 3 ? colour : colour.extract_band(0, VImage::option()->set("n", 3));
  VImage rgb = bands.copy(VImage::option()
                              ->set("interpretation", VIPS_INTERPRETATION_sRGB)
                              ->set("xres", 1.0)
                              ->set("yres", 1.0)
                              ->set("xoffset", 0)
                              ->set("yoffset", 0));
  gchar** fields = vips_image_get_fields(rgb.get_image());
  for (gchar** field = fields; field != nullptr && *field != nullptr; ++field) {
    vips_image_remove(rgb.get_image(), *field);
  }
  g_strfreev(fields);
  return rgb;
}

VImage wrapPixels(std::span<const std::uint8_t> pixels, int width, int height, int bands) {
  VImage image = VImage::new_from_memory(const_cast<std::uint8_t*>(pixels.data()), pixels.size(), width,
                                         height, bands, VIPS_FORMAT_UCHAR);
  return image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

void setIccProfile(VImage& image, std::span<const std::uint8_t> icc) {
  image = image.copy();
  setOwnIccProfile(image, icc);
}

void setOwnIccProfile(VImage& image, std::span<const std::uint8_t> icc) {
  if (icc.empty()) {
    vips_image_remove(image.get_image(), VIPS_META_ICC_NAME);
  } else {
    vips_image_set_blob_copy(image.get_image(), VIPS_META_ICC_NAME, icc.data(), icc.size());
  }
}

std::vector<std::uint8_t> iccProfileOf(const VImage& image) {
  const void* data = nullptr;
  std::size_t length = 0;
  if (vips_image_get_typeof(image.get_image(), VIPS_META_ICC_NAME) == 0 ||
      vips_image_get_blob(image.get_image(), VIPS_META_ICC_NAME, &data, &length) != 0 || data == nullptr) {
    return {};
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return {bytes, bytes + length};
}

const std::vector<std::uint8_t>& builtInSRGBProfile() {
  // Never destroyed: decodes on pool threads may still read it while the process exits.
  static const auto* profile = new std::vector<std::uint8_t>([] {
    ensureStarted();
    VipsBlob* blob = nullptr;
    std::vector<std::uint8_t> bytes;
    if (vips_profile_load("srgb", &blob, nullptr) == 0 && blob != nullptr) {
      std::size_t length = 0;
      const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(blob, &length));
      bytes.assign(data, data + length);
      vips_area_unref(VIPS_AREA(blob));
    } else {
      vips_error_clear();
    }
    return bytes;
  }());
  return *profile;
}

}  // namespace kelmora::imageio
