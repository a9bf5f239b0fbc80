#pragma once
// Internal to Platform/ImageIO (LibRaw's types): the LibRaw processor behind RawDevelopDecoder.

#include <libraw/libraw.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "Platform/ImageIO/RawSensorSites.hpp"

namespace kelmora {

// Which photosites of the visible area reached the white level: one bit per site (a linear image's
// pixel, when any of its channels did), rows of `wordsPerRow` 64-bit words.
struct RawClipMask {
  int width = 0;
  int height = 0;
  std::size_t wordsPerRow = 0;
  std::vector<std::uint64_t> words;
  bool any = false;

  void reset(int w, int h);
  bool clipped(int row, int col) const {
    return (words[static_cast<std::size_t>(row) * wordsPerRow + static_cast<std::size_t>(col) / 64] >>
            (col % 64)) &
           1U;
  }
  // Whether any site of the 3 × 3 block around (row, col) is clipped, for each col of one row, as words
  // like a row of the mask: the sites a demosaiced pixel is made from.
  void nearRow(int row, std::uint64_t* out) const;
};

// LibRaw with two of the hot loops it offers for overriding replaced while we develop the native size.
// The colour scaling is ours: each photosite's black and white from RawSensorSites (the same as the
// half-size decode reads) and the white balance, to 16 bits with headroom, so that a channel the white
// balance lifts above the others keeps its value up to the sensor's own clipping instead of being cut
// at 65535 (LibRaw's scaling maps the weakest channel's white to 65535); sites at the white level are
// marked in `clip`. It runs on the caller's parallel-for. The conversion loop — which, as we ask for
// the camera's own colours, would only count a histogram that nothing here reads — is skipped.
// Everything else (the demosaic) is LibRaw's own. Messages go to our log.
class RawDevelopLibRaw : public LibRaw {
 public:
  RawDevelopLibRaw();

  // Set for the length of one native decode.
  struct Scaling {
    const RawSensorSites* sites = nullptr;
    // 0…1 of a photosite's range → its 16-bit sample, by channel.
    std::array<float, 3> factor{};
    RawClipMask* clip = nullptr;
    const std::function<bool(int, const std::function<void(int, int)>&)>* parallelRows = nullptr;
  };
  const Scaling* scaling = nullptr;

 protected:
  void copy_bayer(unsigned short cblack[4], unsigned short* dmaxp) override;
  void convert_to_rgb_loop(float out_cam[3][4]) override;
  void scale_colors_loop(float scale_mul[4]) override;

 private:
  // Whether this decode's scaling is ours: set, and an unshrunk, uncropped image laid out as read here.
  bool scalesHere() const;
};

}  // namespace kelmora
