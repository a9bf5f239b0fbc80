#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace kelmora {

// One sample offset of the refocus pattern, in units of the pixel's blur radius.
struct KelmoraDepthTap {
  float dx = 0;
  float dy = 0;
  float weight = 0;
};

// What the focus settings make of one photo's nearness: focus nearness f, in-focus half-width tol,
// falloff span S (at least 0.02) and the largest blur radius R (at most 42 pixels).
struct KelmoraDepthBlurParams {
  float focus = 0;
  float tolerance = 0;
  float span = 0.02f;
  float maxRadius = 0;
};

// The per-pixel steps of the reference refocus, shared by the reference renderer and the compute
// renderer so both give the same bytes: the blur radius and side of a pixel, the 17-tap gather with
// its depth test, the near-field spill and the spill composite.
//
// Colour is 4 bytes per pixel (red, green, blue, alpha, premultiplied), nearness one float per pixel,
// rows from the top, `width` × `height`. Pure and reentrant; every sum is taken in one fixed order, and
// the file is compiled without floating-point contraction, so the bytes never depend on the machine's
// scheduling or on which instructions the optimiser picks.
namespace KelmoraDepthGather {

inline constexpr int tapCount = 17;
inline constexpr float minimumRadius = 0.35f;
inline constexpr float radiusLimit = 42;

// Centre, inner ring (0.5, weight 0.62), outer ring (1.0, weight 0.34); angles k · 0.7853981 in
// single precision, growing from +x toward +y (down).
const std::array<KelmoraDepthTap, tapCount>& taps();

struct PixelBlur {
  float radius = 0;
  std::int8_t kind = 0;  // +1 nearer than the focus, -1 farther, 0 in focus
};
PixelBlur blurOf(float nearness, const KelmoraDepthBlurParams& params);

// Bilinear nearness / colour at a pixel position already clamped into the image.
float bilinearNearness(std::span<const float> nearness, int width, int height, float x, float y);
std::array<float, 3> bilinearColor(std::span<const std::uint8_t> color, int width, int height, float x,
                                   float y);

// The gathered colour of pixel (x, y) written to `out` (4 bytes); a pixel in focus or with a radius
// below 0.35 gets its own colour.
void gatherPixel(std::span<const std::uint8_t> color, std::span<const float> nearness, int width, int height,
                 int x, int y, PixelBlur blur, float tolerance, std::uint8_t* out);

// The smallest and largest nearness of each tile of `tileSide` × `tileSide` pixels (the last ones cut
// at the image's edge), so a gather can tell where no tap of a pixel can fail its depth test. A tile
// holding a value that is not finite bounds nothing (−∞ … +∞).
struct NearnessTiles {
  static constexpr int tileSide = 8;
  int columns = 0;
  int rows = 0;
  std::vector<float> low, high;  // columns × rows, row by row

  // Fills the bounds for nearness of width × height, in the memory of the previous ones.
  void build(std::span<const float> nearness, int width, int height);
};

// gatherPixel for every pixel of row y: `radius` and `kind` hold the row's blurs (`width` each), `out`
// its 4-byte pixels. `colorPlanes` holds `color`'s red, green and blue again as floats, one plane of
// width × height after the other; `tiles`, when given, are built from `nearness`. The same bytes as
// one gatherPixel per pixel: with SSE2 four neighbouring pixels run side by side, each lane doing the
// scalar arithmetic of its pixel, their taps read with one load per plane where they lie side by side,
// and pixels whose taps all lie in tiles that pass their depth test with room to spare take every tap
// without testing them. Without the planes (or SSE2) it is gatherPixel pixel by pixel.
void gatherRow(std::span<const std::uint8_t> color, std::span<const float> nearness,
               std::span<const float> colorPlanes, const NearnessTiles* tiles, int width, int height, int y,
               const float* radius, const std::int8_t* kind, float tolerance, std::uint8_t* out);

// Adds the colour of near pixel (x, y) to the spill of the farther pixels its taps land on, inside
// the image. Must be called for the pixels in row order for the sums to be the same every time.
struct Spill {
  std::span<float> r, g, b, w;
};
// Only targets in rows [targetBegin, targetEnd) take their share: a band of rows gets the sums of a
// whole pass when it is given, in row order, every pixel whose taps can reach it.
void splatPixel(std::span<const std::uint8_t> color, std::span<const float> nearness, int width, int height,
                int x, int y, PixelBlur blur, float tolerance, const Spill& spill, int targetBegin = 0,
                int targetEnd = std::numeric_limits<int>::max());

// Lays the spill of pixel `index` over its gathered colour (4 bytes, changed in place) where the spill
// weight is above 0.001.
void compositePixel(const Spill& spill, std::size_t index, std::uint8_t* pixel);

}  // namespace KelmoraDepthGather

}  // namespace kelmora
