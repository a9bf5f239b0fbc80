#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace kelmora {

// How a decoded video picture lies in memory, as players hand it out. Planar layouts list luma first.
enum class VideoPixelLayout {
  yuv420p,    // three planes, chroma halved both ways
  yv12,       // yuv420p with the two chroma planes swapped
  yuv422p,    // three planes, chroma halved across
  yuv420p10,  // yuv420p in 16-bit little-endian words holding 10 bits
  nv12,       // luma, then interleaved Cb Cr
  nv21,       // luma, then interleaved Cr Cb
  p010,       // nv12 in 16-bit little-endian words, 10 bits at the top
  p016,       // nv12 in 16-bit little-endian words
  yuyv,       // packed Y0 Cb Y1 Cr
  uyvy,       // packed Cb Y0 Cr Y1
  gray8,      // luma only
  gray16,     // luma only, 16-bit little-endian
  bgra,       // bytes B G R A (or X)
  rgba,       // bytes R G B A (or X)
  argb,       // bytes A (or X) R G B
  abgr,       // bytes A (or X) B G R
};

// The matrix that turns the picture's YCbCr into RGB. Unspecified is read as BT.601.
enum class VideoMatrix { unspecified, bt601, bt709, bt2020 };

// Unspecified is read as limited (video) range, as decoders that state nothing mean.
enum class VideoRange { unspecified, limited, full };

// One decoded picture in memory; the caller keeps the planes alive for the call.
struct VideoFramePlanes {
  VideoPixelLayout layout = VideoPixelLayout::yuv420p;
  int width = 0;
  int height = 0;
  std::array<const std::uint8_t*, 4> data{};
  std::array<int, 4> stride{};
  VideoMatrix matrix = VideoMatrix::unspecified;
  VideoRange range = VideoRange::unspecified;
};

// Where the converted picture goes: opaque 8-bit B G R A bytes (QImage's RGB32 on little-endian
// machines), `width` x `height`, rows `stride` bytes apart.
struct VideoFrameDestination {
  std::uint8_t* pixels = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
};

// The one YCbCr-to-RGB conversion of video pictures, on FFmpeg's swscale: the poster frames we decode
// ourselves and the frames a player shows both pass here, so a clip has the same colours paused and
// playing. The matrix and range the picture declares are honoured; the output is sRGB-encoded, scaled
// by area averaging when the destination size differs. An object keeps its scaler between calls of the
// same shape, so a player converting every frame builds it once. One thread at a time per object.
class VideoFrameConverter {
 public:
  VideoFrameConverter();
  ~VideoFrameConverter();
  VideoFrameConverter(const VideoFrameConverter&) = delete;
  VideoFrameConverter& operator=(const VideoFrameConverter&) = delete;

  // False when the sizes are empty, the planes are missing or the scaler refuses the shape; the
  // destination is then left as it was or partly written.
  bool convert(const VideoFramePlanes& source, const VideoFrameDestination& destination);

  // The same for a picture our own decoder made, named by FFmpeg's own numbers (AVPixelFormat,
  // AVColorSpace, AVColorRange), so this header carries no FFmpeg type.
  bool convertCoded(int pixelFormat, const std::uint8_t* const data[4], const int stride[4], int width,
                    int height, int colorSpace, int colorRange, const VideoFrameDestination& destination);

 private:
  struct Scaler;
  std::unique_ptr<Scaler> scaler_;
};

}  // namespace kelmora
