/*
 * Turns a premultiplied bitmap into the bytes of a WebP file. The pixels are reordered to RGBA and
 * made straight-alpha, libwebp compresses them, and the metadata blocks are then added as chunks
 * around the finished bitstream. Callers that already hold straight RGBA rows join at the
 * compression step. A compression failure yields nothing, while a failure in the chunk step costs
 * only the metadata. Each stage is timed through the probe, and installing the bridge makes the
 * bitmap entry point reachable from the engine.
 */
#include "Mac/Conversion/ImageConvertWebPEncoder.hpp"

#include <webp/encode.h>
#include <webp/mux.h>

#include <fmt/format.h>
#include <cmath>

#include "Mac/Conversion/ImageConvertWebPBridge.hpp"
#include "Shared/Conversion/ImageConvertBenchmarkProbe.hpp"

namespace kelmora::ImageConvertWebPEncoder {
namespace {

namespace Probe = ImageConvertBenchmarkProbe;

bool setChunk(WebPMux* m, const char* fourcc, const std::optional<ImageConvertBytes>& block) {
  if (!block || block->empty()) return true;  // an empty block is skipped, not written as an empty chunk
  WebPData data{block->data(), block->size()};
  // The last argument makes the mux keep its own copy of the block.
  return WebPMuxSetChunk(m, fourcc, &data, 1) == WEBP_MUX_OK;
}

}  // namespace

bool acceptsDimensions(std::int64_t width, std::int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxDimension && height <= kMaxDimension;
}

void unpremultiply(std::uint8_t* rgba, std::size_t pixelCount) {
  for (std::size_t i = 0; i < pixelCount; ++i) {
    std::uint8_t* p = rgba + i * 4;
    const std::uint8_t a = p[3];
    if (a == 255) continue;
    if (a == 0) {
      p[0] = p[1] = p[2] = 0;
      continue;
    }
    // With alpha 128, a stored 100 becomes 100 * 255 / 128 = 199.2, so 199. A colour above its
    // alpha, such as 200 with alpha 100, would give 510 and is capped at 255.
    for (int c = 0; c < 3; ++c) {
      float v = std::round(static_cast<float>(p[c]) * 255.0f / static_cast<float>(a));
      p[c] = static_cast<std::uint8_t>(v > 255.0f ? 255.0f : v);
    }
  }
}

ImageConvertBytes mux(const ImageConvertBytes& bitstream, const ImageConvertWebPPackets& packets) {
  WebPMux* m = WebPMuxNew();
  if (m == nullptr) return bitstream;
  WebPData image{bitstream.data(), bitstream.size()};
  WebPData assembled;
  // Initialised before any step can fail, so the clear at the end is valid even when nothing was
  // assembled.
  WebPDataInit(&assembled);
  // Starts as the bare bitstream and is replaced only after a complete assembly, so every failure
  // falls back to it.
  ImageConvertBytes result = bitstream;
  bool ok = WebPMuxSetImage(m, &image, 1) == WEBP_MUX_OK && setChunk(m, "EXIF", packets.exif) &&
            setChunk(m, "XMP ", packets.xmp) && setChunk(m, "ICCP", packets.icc);
  if (ok && WebPMuxAssemble(m, &assembled) == WEBP_MUX_OK && assembled.bytes != nullptr &&
      assembled.size >= 1) {
    result.assign(assembled.bytes, assembled.bytes + assembled.size);
  }
  // The assembled bytes belong to libwebp and were copied into the result above; both releases run
  // whether or not the mux succeeded.
  WebPDataClear(&assembled);
  WebPMuxDelete(m);
  return result;
}

namespace {

std::optional<ImageConvertBytes> bitstreamRGBA(const std::uint8_t* rgba, std::int64_t width,
                                               std::int64_t height, float quality, bool lossless) {
  // The size check must come before the narrowing to int; at the largest width the row length is
  // 16383 * 4 = 65532 bytes.
  if (rgba == nullptr || !acceptsDimensions(width, height)) return std::nullopt;
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  float libwebpQuality = quality * 100.0f;
  // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0.
  if (!(libwebpQuality >= 0.0f)) libwebpQuality = 0.0f;
  if (libwebpQuality > 100.0f) libwebpQuality = 100.0f;
  return Probe::measure(
      "webp_libwebp_encode",
      [&] {
        return std::map<std::string, std::string>{
            {"api", lossless ? "WebPEncodeLosslessRGBA" : "WebPEncodeRGBA"},
            {"quality", fmt::format("{:.2f}", quality)}};
      },
      [&]() -> std::optional<ImageConvertBytes> {
        std::uint8_t* out = nullptr;
        // The lossless call takes no quality, so the value is ignored there, though the probe
        // still reports it.
        const std::size_t size = lossless ? WebPEncodeLosslessRGBA(rgba, w, h, w * 4, &out)
                                          : WebPEncodeRGBA(rgba, w, h, w * 4, libwebpQuality, &out);
        if (size == 0 || out == nullptr) {
          if (out != nullptr) WebPFree(out);
          return std::nullopt;
        }
        // libwebp allocated this buffer, so it is copied into the vector and released with
        // WebPFree.
        ImageConvertBytes bytes(out, out + size);
        WebPFree(out);
        return bytes;
      });
}

std::optional<ImageConvertBytes> withPackets(std::optional<ImageConvertBytes> bitstream,
                                             const std::optional<ImageConvertWebPPackets>& packets) {
  // A failed encoding passes through as nothing. Packets holding only empty blocks are not skipped
  // here: they go through the mux, which adds no chunks for them.
  if (!bitstream || !packets || packets->isEmpty()) return bitstream;
  auto size = [](const std::optional<ImageConvertBytes>& b) { return b ? std::to_string(b->size()) : "0"; };
  return Probe::measure(
      "webp_mux",
      [&] {
        return std::map<std::string, std::string>{
            {"exif", size(packets->exif)}, {"xmp", size(packets->xmp)}, {"icc", size(packets->icc)}};
      },
      [&] { return mux(*bitstream, *packets); });
}

}  // namespace

std::optional<ImageConvertBytes> encodeRGBA(const std::uint8_t* rgba, std::int64_t width, std::int64_t height,
                                            float quality, bool lossless,
                                            const std::optional<ImageConvertWebPPackets>& packets) {
  return withPackets(bitstreamRGBA(rgba, width, height, quality, lossless), packets);
}

std::optional<ImageConvertBytes> encode(const ImageBitmap& image, float quality, bool lossless,
                                        const std::optional<ImageConvertWebPPackets>& packets) {
  const std::int64_t w = image.width();
  const std::int64_t h = image.height();
  // Checked before the probe starts and before the pixel buffer is sized from these values.
  if (!acceptsDimensions(w, h)) return std::nullopt;
  auto bitstream = Probe::measure(
      "webp_bitstream",
      [&] {
        return std::map<std::string, std::string>{{"quality", fmt::format("{:.2f}", quality)},
                                                  {"lossless", lossless ? "1" : "0"},
                                                  {"pixels", fmt::format("{}x{}", w, h)}};
      },
      [&]() -> std::optional<ImageConvertBytes> {
        // One 4-byte-per-pixel buffer per encoding, reused by the swizzle, the un-premultiplication and
        // libwebp. The sides are at most 16383, so the size cannot overflow.
        std::vector<std::uint8_t> rgba = Probe::measure("webp_rgba_prep", [&] {
          std::vector<std::uint8_t> out(static_cast<std::size_t>(w * h * 4));
          const auto pixels = image.pixels();
          for (std::int64_t y = 0; y < h; ++y) {
            // Source rows are stepped by the bitmap's stride, which may include padding, while the
            // destination rows are packed at w * 4 bytes.
            const std::uint8_t* src = pixels.data() + static_cast<std::size_t>(y) * image.stride();
            std::uint8_t* dst = out.data() + static_cast<std::size_t>(y * w * 4);
            for (std::int64_t x = 0; x < w; ++x, src += 4, dst += 4) {
              // The bitmap stores blue first and libwebp is given red first, so bytes 0 and 2
              // change places.
              dst[0] = src[2];
              dst[1] = src[1];
              dst[2] = src[0];
              dst[3] = src[3];
            }
          }
          // libwebp expects straight alpha; left premultiplied, translucent pixels would come out
          // too dark.
          unpremultiply(out.data(), static_cast<std::size_t>(w * h));
          return out;
        });
        return bitstreamRGBA(rgba.data(), w, h, quality, lossless);
      });
  return withPackets(std::move(bitstream), packets);
}

void installBridge() {
  ImageConvertWebPBridge::set(&encode);
}

}  // namespace kelmora::ImageConvertWebPEncoder
