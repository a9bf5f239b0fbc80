/*
 * Turns a bitmap or a 16-bit picture into the bytes of a finished image file. JPEG, PNG and TIFF
 * take two stages: libvips compresses the pixels into a buffer, then exiv2 opens that buffer,
 * replaces its metadata and yields the result. HEIC is assembled in one libheif context, which
 * takes pixels and profile first, then EXIF and XMP, and is written out last. Library failures,
 * whether return codes or exceptions, come back as ImageIOError values, and libvips's error text
 * is cleared on the way. Both encode entry points call ensureStarted first; saveJpeg, which can
 * also be called directly, does not.
 */
#include "Platform/ImageIO/ImageEncoder.hpp"

#include <glib.h>
#include <libheif/heif.h>
#include <exiv2/exiv2.hpp>
#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "Platform/ImageIO/ExivMetadata.hpp"
#include "Platform/ImageIO/HevcEncoderThreads.hpp"
#include "Platform/ImageIO/ImageIORuntime.hpp"
#include "Platform/ImageIO/VipsBitmapBridge.hpp"
#include "Platform/ImageIO/VipsJpegSave.hpp"

namespace kelmora {
namespace {

using vips::VImage;
using Bytes = std::vector<std::uint8_t>;

// The finite check comes first because NaN would pass through clamp and has no defined lround
// result. Infinity therefore also gives 92, not 100, while a finite 1.7 is clamped and gives 100.
int percentQuality(double quality) {
  if (!std::isfinite(quality)) quality = 0.92;
  return static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100.0));
}

// A present but empty option wins over the image's own profile and yields an empty span, which
// means no profile. The span borrows from `own` or from `options`, so both must outlive its use.
std::span<const std::uint8_t> profileToEmbed(std::span<const std::uint8_t> own,
                                             const ImageEncodeOptions& options) {
  if (options.iccProfile) return *options.iccProfile;
  return own;
}

std::span<const std::uint8_t> profileToEmbed(const ImageBitmap& bitmap, const ImageEncodeOptions& options) {
  return profileToEmbed(bitmap.iccProfile(), options);
}

// The XMP packet to write: the given one, with IPTC datasets mirrored into it when the format has no
// IPTC slot of its own (so keywords and instructions survive in PNG and HEIC).
std::string xmpPacketFor(const ImageMetadataBlobs& metadata, bool mirrorIptc) {
  // Mirroring is best effort: whenever a block cannot be decoded or encoded, the given packet is
  // returned as it came.
  std::string packet(metadata.xmp.begin(), metadata.xmp.end());
  if (!mirrorIptc || metadata.iptc.empty()) return packet;
  Exiv2::IptcData iptc;
  if (Exiv2::IptcParser::decode(iptc, metadata.iptc.data(),
                                static_cast<std::uint32_t>(metadata.iptc.size())) != 0) {
    return packet;
  }
  Exiv2::XmpData xmp;
  // An unreadable packet is passed on untouched, because merging into an empty XmpData would
  // replace the caller's XMP with the IPTC fields alone.
  if (!packet.empty() && Exiv2::XmpParser::decode(xmp, packet) != 0) return packet;
  // The IPTC values are added to the decoded packet, so XMP properties without an IPTC counterpart
  // stay in the result.
  Exiv2::copyIptcToXmp(iptc, xmp);
  std::string mirrored;
  if (Exiv2::XmpParser::encode(mirrored, xmp, Exiv2::XmpParser::useCompactFormat) != 0) return packet;
  return mirrored;
}

// The encoder's output buffer, g_free'd when the save is done with it.
using EncodedBuffer = std::unique_ptr<void, decltype(&g_free)>;

// Writes the metadata blocks into an encoded JPEG, PNG or TIFF with exiv2, which replaces whatever
// metadata the pixel encoder wrote and leaves the ICC profile and the pixels alone. exiv2 reads
// `encoded` where it lies and writes the file once; that file is read out straight into the result.
std::expected<Bytes, ImageIOError> attachMetadata(std::span<const std::uint8_t> encoded,
                                                  const ImageMetadataBlobs& metadata, bool iptcSlot) {
  // Runs for empty metadata too: libvips writes an EXIF block of its own (resolution, colour space
  // "uncalibrated"), and a file asked to carry no metadata should carry none.
  if (encoded.empty()) return std::unexpected(ImageIOError::encodeFailed);
  try {
    auto image = Exiv2::ImageFactory::open(encoded.data(), static_cast<long>(encoded.size()));
    if (image.get() == nullptr) return std::unexpected(ImageIOError::encodeFailed);
    // The existing blocks are loaded first; the calls below then replace EXIF, IPTC and XMP, and
    // none of them touches the ICC profile.
    image->readMetadata();
    Exiv2::ExifData exif;
    if (!metadata.exif.empty()) {
      // ExifParser expects the data to start at the TIFF header, so a leading EXIF marker has to
      // go.
      const auto payload = imageio::withoutExifHeader(metadata.exif);
      Exiv2::ExifParser::decode(exif, payload.data(), static_cast<std::uint32_t>(payload.size()));
    }
    image->setExifData(exif);
    Exiv2::IptcData iptc;
    // With an IPTC slot, a block that cannot be decoded fails the whole encode. Without one, the
    // same block only loses its mirroring in xmpPacketFor.
    if (iptcSlot && !metadata.iptc.empty() &&
        Exiv2::IptcParser::decode(iptc, metadata.iptc.data(),
                                  static_cast<std::uint32_t>(metadata.iptc.size())) != 0) {
      return std::unexpected(ImageIOError::encodeFailed);
    }
    image->setIptcData(iptc);
    // Mirroring is the opposite of having a slot, so the IPTC fields are not written twice.
    const std::string packet = xmpPacketFor(metadata, !iptcSlot);
    image->clearXmpData();
    image->setXmpPacket(packet);
    // Makes exiv2 write the packet's text as it stands instead of serialising its parsed XMP data
    // again.
    image->writeXmpFromPacket(true);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    // Opening again puts the read position at the start of the rewritten file.
    if (io.open() != 0) return std::unexpected(ImageIOError::encodeFailed);
    Bytes file(io.size());
    const long read = io.read(file.data(), static_cast<long>(file.size()));
    io.close();
    // A short read counts as a failure, so a truncated file is never returned.
    if (read != static_cast<long>(file.size())) return std::unexpected(ImageIOError::encodeFailed);
    return file;
  } catch (...) {
    // exiv2 throws for oversized segments and for blocks it cannot encode.
    return std::unexpected(ImageIOError::encodeFailed);
  }
}

// The encoder's output with the metadata written in; encodeFailed when the encoder gave nothing.
std::expected<Bytes, ImageIOError> withMetadata(void* data, std::size_t size,
                                                const ImageMetadataBlobs& metadata, bool iptcSlot) {
  // Takes over `data` before anything can return, so callers must not free it afterwards. It stays
  // alive through attachMetadata, which reads it in place.
  const EncodedBuffer owned(data, &g_free);
  if (data == nullptr) return std::unexpected(ImageIOError::encodeFailed);
  return attachMetadata(std::span(static_cast<const std::uint8_t*>(data), size), metadata, iptcSlot);
}

}  // namespace

// libvips computes lazily, so operations still pending behind `rgb` run inside the save. Their
// failure cannot be told from the encoder's own, which is why the caller chooses `computeFailed`
// for both. A failure in the metadata stage is still reported as encodeFailed.
std::expected<Bytes, ImageIOError> imageio::saveJpeg(VImage rgb, std::span<const std::uint8_t> rgbProfile,
                                                     const ImageEncodeOptions& options,
                                                     ImageIOError computeFailed) {
  try {
    imageio::setOwnIccProfile(rgb, profileToEmbed(rgbProfile, options));
    void* data = nullptr;
    std::size_t size = 0;
    if (vips_jpegsave_buffer(rgb.get_image(), &data, &size, "Q", percentQuality(options.quality),
                             "optimize_coding", TRUE, nullptr) != 0 ||
        data == nullptr) {
      // g_free accepts null, so this covers a failed save with or without a buffer.
      g_free(data);
      // libvips appends messages to one error buffer; left there, this text would turn up in the
      // report of a later, unrelated failure.
      vips_error_clear();
      return std::unexpected(computeFailed);
    }
    return withMetadata(data, size, options.metadata, true);
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::unexpected(computeFailed);
  }
}

namespace {

std::expected<Bytes, ImageIOError> encodeWithVips(const ImageBitmap& bitmap,
                                                  const ImageEncodeOptions& options) {
  // Dropping the alpha byte of premultiplied pixels equals compositing over black: a channel of
  // 200 at alpha 128 is stored as 100 and written as 100.
  if (options.format == ImageEncodeFormat::jpeg) {
    try {
      return imageio::saveJpeg(imageio::premultipliedRGBView(bitmap), bitmap.iccProfile(), options,
                               ImageIOError::encodeFailed);
    } catch (const vips::VError&) {
      vips_error_clear();
      return std::unexpected(ImageIOError::encodeFailed);
    }
  }
  // `straight` is declared outside the try block, so it outlives the image built from it.
  const bool keepAlpha = bitmap.hasAlpha() && options.format != ImageEncodeFormat::jpeg;
  // Straight alpha needs a pass of its own; without alpha the encoder reads the bitmap in place.
  const Bytes straight = keepAlpha ? imageio::straightRGBA(bitmap) : Bytes{};
  try {
    VImage image = keepAlpha ? imageio::wrapPixels(straight, bitmap.width(), bitmap.height(), 4)
                             : imageio::premultipliedRGBView(bitmap);
    imageio::setOwnIccProfile(image, profileToEmbed(bitmap, options));
    void* data = nullptr;
    std::size_t size = 0;
    // All formats are listed, without a default, so that a compiler can warn when a new one is
    // added and not handled.
    switch (options.format) {
      case ImageEncodeFormat::jpeg:
        return std::unexpected(ImageIOError::encodeFailed);  // written by saveJpeg above
      case ImageEncodeFormat::png:
        vips_pngsave_buffer(image.get_image(), &data, &size, nullptr);
        break;
      case ImageEncodeFormat::tiff:
        vips_tiffsave_buffer(image.get_image(), &data, &size, nullptr);
        break;
      case ImageEncodeFormat::heic:
        return std::unexpected(ImageIOError::unsupported);
    }
    // The return codes of the saves are not looked at; a `data` that is still null marks the
    // failure, and withMetadata turns it into encodeFailed.
    if (data == nullptr) vips_error_clear();
    // JPEG and HEIC have returned by now, so this is true for TIFF and false for PNG.
    return withMetadata(data, size, options.metadata, options.format != ImageEncodeFormat::png);
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::unexpected(ImageIOError::encodeFailed);
  }
}

std::expected<Bytes, ImageIOError> encodeDeepWithVips(const Rgb16Image& picture,
                                                      const ImageEncodeOptions& options) {
  // Checked up front, so below anything that is not PNG is TIFF.
  if (options.format != ImageEncodeFormat::png && options.format != ImageEncodeFormat::tiff) {
    return std::unexpected(ImageIOError::unsupported);
  }
  // new_from_memory wants the length in bytes: three 2-byte samples per pixel make 30000 bytes for
  // a 100 by 50 picture. Bare memory carries no colour meaning, so copy() then labels the image as
  // 16-bit RGB.
  const auto samples = picture.samples();
  try {
    // Wrapped where they lie: the samples outlive every image made from them here.
    VImage image = VImage::new_from_memory(const_cast<std::uint16_t*>(samples.data()),
                                           samples.size() * sizeof(std::uint16_t), picture.width(),
                                           picture.height(), 3, VIPS_FORMAT_USHORT)
                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    imageio::setOwnIccProfile(image, options.iccProfile ? std::span<const std::uint8_t>(*options.iccProfile)
                                                        : picture.iccProfile());
    void* data = nullptr;
    std::size_t size = 0;
    if (options.format == ImageEncodeFormat::png) {
      // PNG is told its depth outright, while the TIFF saver follows the image's own 16-bit sample
      // format.
      vips_pngsave_buffer(image.get_image(), &data, &size, "bitdepth", 16, nullptr);
    } else {
      vips_tiffsave_buffer(image.get_image(), &data, &size, nullptr);
    }
    if (data == nullptr) vips_error_clear();
    return withMetadata(data, size, options.metadata, options.format != ImageEncodeFormat::png);
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::unexpected(ImageIOError::encodeFailed);
  }
}

// These deleters tie libheif's C objects to unique_ptr, so every early return in encodeHeic
// releases what exists so far, in reverse order of declaration.
struct HeifContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifEncoderDeleter {
  void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct HeifImageDeleter {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct HeifHandleDeleter {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct HeifOptionsDeleter {
  void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
};

// libheif hands the file over through this callback. Appending keeps the result right whether it
// comes in one piece or several; `userdata` is the Bytes given to heif_context_write.
heif_error appendToBytes(heif_context*, const void* data, size_t size, void* userdata) {
  auto* out = static_cast<Bytes*>(userdata);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// HEIC through libheif itself, because its metadata calls are the only way to give a HEIF file an
// XMP item next to the EXIF one.
std::expected<Bytes, ImageIOError> encodeHeic(const ImageBitmap& bitmap, const ImageEncodeOptions& options) {
  std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
  if (!context) return std::unexpected(ImageIOError::encodeFailed);
  heif_encoder* rawEncoder = nullptr;
  // A missing HEVC encoder is reported as unsupported, not encodeFailed, so a caller can tell a
  // machine that cannot write HEIC from a failed attempt.
  if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code !=
          heif_error_Ok ||
      rawEncoder == nullptr) {
    return std::unexpected(ImageIOError::unsupported);
  }
  std::unique_ptr<heif_encoder, HeifEncoderDeleter> encoder(rawEncoder);
  // The results of these settings calls are not checked: an encoder that rejects one still
  // encodes, with the value it had.
  heif_encoder_set_logging_level(encoder.get(), 0);
  heif_encoder_set_lossy_quality(encoder.get(), percentQuality(options.quality));
  // x265's "slow" default costs twice the time of "medium" for files of the same size and look.
  heif_encoder_set_parameter_string(encoder.get(), "preset", "medium");
  // x265 sizes its pool by the machine's processors; the process may be given fewer.
  heif_encoder_set_parameter_string(encoder.get(), "x265:pools", imageio::hevcEncoderPools().c_str());

  const bool alpha = bitmap.hasAlpha();
  heif_image* rawImage = nullptr;
  if (heif_image_create(bitmap.width(), bitmap.height(), heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &rawImage)
          .code != heif_error_Ok) {
    return std::unexpected(ImageIOError::encodeFailed);
  }
  std::unique_ptr<heif_image, HeifImageDeleter> image(rawImage);
  // One interleaved plane holds all channels; the 8 is bits per channel, not per pixel.
  if (heif_image_add_plane(image.get(), heif_channel_interleaved, bitmap.width(), bitmap.height(), 8).code !=
      heif_error_Ok) {
    return std::unexpected(ImageIOError::encodeFailed);
  }
  // libheif chooses the row distance and may pad: an RGB row 101 pixels wide has 303 bytes, but
  // the next row can start later. Rows must be placed by `planeStride`, not by width.
  int planeStride = 0;
  std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &planeStride);
  if (plane == nullptr) return std::unexpected(ImageIOError::encodeFailed);
  // Each row goes from the bitmap straight into libheif's plane, with no whole-size copy between.
  const auto width = static_cast<std::size_t>(bitmap.width());
  for (int y = 0; y < bitmap.height(); ++y) {
    // The row offset is computed in size_t because a tall, wide bitmap passes the range of int:
    // 65535 rows of 262144 bytes are about 17 GB.
    const std::uint8_t* source = bitmap.pixels().data() + static_cast<std::size_t>(y) * bitmap.stride();
    std::uint8_t* target = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(planeStride);
    // The row helper has to match the chroma chosen at creation, 4 bytes per pixel with alpha and
    // 3 without; a mismatch would shift the pixels or overrun the row.
    if (alpha) {
      imageio::straightRGBARow(source, target, width);
    } else {
      imageio::premultipliedRGBRow(source, target, width);
    }
  }
  const auto icc = profileToEmbed(bitmap, options);
  // "prof" marks an unrestricted ICC profile in HEIF. Without a profile no colour box is requested
  // here.
  if (!icc.empty()) heif_image_set_raw_color_profile(image.get(), "prof", icc.data(), icc.size());

  std::unique_ptr<heif_encoding_options, HeifOptionsDeleter> encodingOptions(heif_encoding_options_alloc());
  heif_image_handle* rawHandle = nullptr;
  // The pixels are encoded before any metadata, because the EXIF and XMP items are attached to the
  // handle that this call returns.
  if (heif_context_encode_image(context.get(), image.get(), encoder.get(), encodingOptions.get(), &rawHandle)
          .code != heif_error_Ok) {
    return std::unexpected(ImageIOError::encodeFailed);
  }
  std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle(rawHandle);

  const ImageMetadataBlobs& metadata = options.metadata;
  if (!metadata.exif.empty()) {
    const auto payload = imageio::withoutExifHeader(metadata.exif);
    if (heif_context_add_exif_metadata(context.get(), handle.get(), payload.data(),
                                       static_cast<int>(payload.size()))
            .code != heif_error_Ok) {
      return std::unexpected(ImageIOError::encodeFailed);
    }
  }
  std::string packet;
  // xmpPacketFor calls exiv2, which can throw, and catches nothing itself; attachMetadata calls it
  // inside its own try block.
  try {
    packet = xmpPacketFor(metadata, true);
  } catch (...) {
    return std::unexpected(ImageIOError::encodeFailed);
  }
  if (!packet.empty() && heif_context_add_XMP_metadata(context.get(), handle.get(), packet.data(),
                                                       static_cast<int>(packet.size()))
                                 .code != heif_error_Ok) {
    return std::unexpected(ImageIOError::encodeFailed);
  }
  Bytes out;
  heif_writer writer{1, &appendToBytes};
  // Nothing reaches `out` before this call. An empty result is treated as a failure even when
  // libheif reports success.
  if (heif_context_write(context.get(), &writer, &out).code != heif_error_Ok || out.empty()) {
    return std::unexpected(ImageIOError::encodeFailed);
  }
  return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, ImageIOError> ImageEncoder::encode(
    const ImageBitmap& bitmap, const ImageEncodeOptions& options) {
  imageio::ensureStarted();
  if (options.format == ImageEncodeFormat::heic) return encodeHeic(bitmap, options);
  return encodeWithVips(bitmap, options);
}

// JPEG and HEIC are turned down in encodeDeepWithVips, not here.
std::expected<std::vector<std::uint8_t>, ImageIOError> ImageEncoder::encode(
    const Rgb16Image& image, const ImageEncodeOptions& options) {
  imageio::ensureStarted();
  return encodeDeepWithVips(image, options);
}

}  // namespace kelmora
