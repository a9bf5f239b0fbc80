/*
 * Turns a decoded picture into opaque 8-bit BGRA through swscale. convert translates the project's
 * layout, matrix and range enums into FFmpeg's values and passes them to convertCoded, which takes
 * such values directly and does the argument checks, the scaling and the alpha fill. The Scaler
 * carries the swscale context from call to call, with a record of the shape and colour details it
 * was set up for, so a run of like frames repeats neither setup.
 */
#include "Platform/Media/VideoFrameConverter.hpp"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace kelmora {
namespace {

std::optional<AVPixelFormat> pixelFormatOf(VideoPixelLayout layout) {
  switch (layout) {
    case VideoPixelLayout::yuv420p:
    // Shares the yuv420p format because only the plane order differs; convert swaps the chroma
    // planes to make up for it.
    case VideoPixelLayout::yv12:
      return AV_PIX_FMT_YUV420P;
    case VideoPixelLayout::yuv422p:
      return AV_PIX_FMT_YUV422P;
    case VideoPixelLayout::yuv420p10:
      return AV_PIX_FMT_YUV420P10LE;
    case VideoPixelLayout::nv12:
      return AV_PIX_FMT_NV12;
    case VideoPixelLayout::nv21:
      return AV_PIX_FMT_NV21;
    case VideoPixelLayout::p010:
      return AV_PIX_FMT_P010LE;
    case VideoPixelLayout::p016:
      return AV_PIX_FMT_P016LE;
    case VideoPixelLayout::yuyv:
      return AV_PIX_FMT_YUYV422;
    case VideoPixelLayout::uyvy:
      return AV_PIX_FMT_UYVY422;
    case VideoPixelLayout::gray8:
      return AV_PIX_FMT_GRAY8;
    case VideoPixelLayout::gray16:
      return AV_PIX_FMT_GRAY16LE;
    case VideoPixelLayout::bgra:
      return AV_PIX_FMT_BGRA;
    case VideoPixelLayout::rgba:
      return AV_PIX_FMT_RGBA;
    case VideoPixelLayout::argb:
      return AV_PIX_FMT_ARGB;
    case VideoPixelLayout::abgr:
      return AV_PIX_FMT_ABGR;
  }
  // Reached only by a value outside the enumerators; convert then returns false before touching
  // the scaler.
  return std::nullopt;
}

AVColorSpace colorSpaceOf(VideoMatrix matrix) {
  switch (matrix) {
    case VideoMatrix::unspecified:
      return AVCOL_SPC_UNSPECIFIED;
    case VideoMatrix::bt601:
      return AVCOL_SPC_SMPTE170M;
    case VideoMatrix::bt709:
      return AVCOL_SPC_BT709;
    case VideoMatrix::bt2020:
      return AVCOL_SPC_BT2020_NCL;
  }
  return AVCOL_SPC_UNSPECIFIED;
}

AVColorRange colorRangeOf(VideoRange range) {
  switch (range) {
    case VideoRange::unspecified:
      return AVCOL_RANGE_UNSPECIFIED;
    case VideoRange::limited:
      return AVCOL_RANGE_MPEG;
    case VideoRange::full:
      return AVCOL_RANGE_JPEG;
  }
  return AVCOL_RANGE_UNSPECIFIED;
}

}  // namespace

struct VideoFrameConverter::Scaler {
  SwsContext* context = nullptr;
  // What the context's colour tables were last set for; sws_getCachedContext keeps them only while the
  // shape stays.
  std::optional<std::pair<int, int>> details;
  std::array<int, 5> shape{};  // source width, height, format; destination width, height
  // sws_freeContext accepts null, so a Scaler that never converted anything is destroyed without a
  // special case.
  ~Scaler() { sws_freeContext(context); }
};

VideoFrameConverter::VideoFrameConverter() : scaler_(std::make_unique<Scaler>()) {}
// Defined here because unique_ptr needs the complete Scaler type to delete it, and the header only
// declares it.
VideoFrameConverter::~VideoFrameConverter() = default;

bool VideoFrameConverter::convert(const VideoFramePlanes& source, const VideoFrameDestination& destination) {
  const auto format = pixelFormatOf(source.layout);
  if (!format) return false;
  const std::uint8_t* data[4] = {source.data[0], source.data[1], source.data[2], source.data[3]};
  int stride[4] = {source.stride[0], source.stride[1], source.stride[2], source.stride[3]};
  // Pointer and stride move together, and only in the local copies, so the caller's planes keep
  // their order.
  if (source.layout == VideoPixelLayout::yv12) {
    std::swap(data[1], data[2]);
    std::swap(stride[1], stride[2]);
  }
  return convertCoded(*format, data, stride, source.width, source.height, colorSpaceOf(source.matrix),
                      colorRangeOf(source.range), destination);
}

bool VideoFrameConverter::convertCoded(int pixelFormat, const std::uint8_t* const data[4],
                                       const int stride[4], int width, int height, int colorSpace,
                                       int colorRange, const VideoFrameDestination& destination) {
  if (width <= 0 || height <= 0 || destination.width <= 0 || destination.height <= 0 ||
      destination.pixels == nullptr || destination.stride < destination.width * 4 || data[0] == nullptr) {
    return false;
  }
  // Returns the old context when the parameters match; otherwise it frees that one and builds
  // another, so the old pointer must not be used afterwards.
  SwsContext* context = sws_getCachedContext(
      scaler_->context, width, height, static_cast<AVPixelFormat>(pixelFormat), destination.width,
      destination.height, AV_PIX_FMT_BGRA, SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (context == nullptr) {
    // If the old pointer stayed here, the destructor would free it a second time.
    scaler_->context = nullptr;  // freed by sws_getCachedContext
    scaler_->details.reset();
    return false;
  }
  const std::array<int, 5> shape{width, height, pixelFormat, destination.width, destination.height};
  // The address alone does not prove the context is the same: a new one may be allocated where the
  // freed one lay, which the shape comparison catches.
  if (context != scaler_->context || shape != scaler_->shape) scaler_->details.reset();
  scaler_->context = context;
  scaler_->shape = shape;
  // YUV to RGB with the matrix and range the picture declares (BT.601 and limited range when it
  // declares none); an RGB picture ignores them.
  const std::pair<int, int> details{colorSpace, colorRange};
  // An empty optional equals no pair, so a reset above always leads to the tables being set again.
  if (scaler_->details != details) {
    // In the call below, brightness 0 and 1 << 16 (1.0 in 16.16 fixed point) for contrast and
    // saturation leave the picture unadjusted.
    const int matrix = colorSpace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : colorSpace;
    (void)sws_setColorspaceDetails(context, sws_getCoefficients(matrix),
                                   colorRange == AVCOL_RANGE_JPEG ? 1 : 0,
                                   sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    scaler_->details = details;
  }
  std::uint8_t* out[4] = {destination.pixels, nullptr, nullptr, nullptr};
  int outStride[4] = {destination.stride, 0, 0, 0};
  // The whole picture goes in as one slice, so a full conversion returns exactly the destination's
  // row count.
  if (sws_scale(context, data, stride, 0, height, out, outStride) != destination.height) return false;
  // Overwrites whatever alpha or filler byte the source carried: for x = 2 the alpha is byte 11 of
  // the row. Padding past width * 4 is not touched by this loop.
  for (int y = 0; y < destination.height; ++y) {
    std::uint8_t* row = destination.pixels + static_cast<std::ptrdiff_t>(y) * destination.stride;
    for (int x = 0; x < destination.width; ++x) row[x * 4 + 3] = 255;
  }
  return true;
}

}  // namespace kelmora
