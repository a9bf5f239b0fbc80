/*
 * Scales the unpacked sensor samples to 16 bits inside LibRaw's own processing and records which
 * of them reached the white level. While a Scaling is set and the image has the full visible size,
 * copy_bayer leaves LibRaw's image buffer unfilled and scale_colors_loop later writes it straight
 * from the raw data, filling the clip mask in the same pass. Otherwise both hand over to LibRaw's
 * versions. Once the mask is filled, nearRow widens its marks to the neighbouring sites.
 */
#include "Platform/ImageIO/RawDevelopLibRaw.hpp"

#include <algorithm>

#include "Platform/ImageIO/LibRawMessages.hpp"

namespace kelmora {

void RawClipMask::reset(int w, int h) {
  width = w;
  height = h;
  // Rounds up to whole words, so a width of 65 takes two. No two rows share a word, which lets
  // bands of rows set bits in parallel without locking.
  wordsPerRow = (static_cast<std::size_t>(std::max(w, 0)) + 63) / 64;
  words.assign(wordsPerRow * static_cast<std::size_t>(std::max(h, 0)), 0);
  any = false;
}

// `out` must hold wordsPerRow words. Rows beyond the top or bottom edge count as unclipped.
void RawClipMask::nearRow(int row, std::uint64_t* out) const {
  const std::uint64_t* rows[3] = {nullptr, nullptr, nullptr};
  for (int d = -1; d <= 1; ++d) {
    const int r = row + d;
    if (r >= 0 && r < height) rows[d + 1] = words.data() + static_cast<std::size_t>(r) * wordsPerRow;
  }
  for (std::size_t w = 0; w < wordsPerRow; ++w) {
    std::uint64_t v = 0;
    for (const std::uint64_t* r : rows) v |= r != nullptr ? r[w] : 0;
    out[w] = v;
  }
  // Spread each bit to its left and right neighbours, across word boundaries.
  std::uint64_t previous = 0;
  // Works in place: `previous` keeps the word as it was before spreading, or marks would creep
  // further right with each word. A mark at column 63 (bit 63 of word 0) reaches column 64 as bit
  // 0 of word 1.
  for (std::size_t w = 0; w < wordsPerRow; ++w) {
    const std::uint64_t v = out[w];
    const std::uint64_t next = w + 1 < wordsPerRow ? out[w + 1] : 0;
    out[w] = v | (v << 1) | (v >> 1) | (previous >> 63) | (next << 63);
    previous = v;
  }
}

RawDevelopLibRaw::RawDevelopLibRaw() : LibRaw(LIBRAW_OPTIONS_NONE) {
  routeLibRawMessages(*this);
}

// Both copy_bayer and scale_colors_loop ask this, and their answers must agree: a skipped copy
// followed by LibRaw's scaling would work on an empty buffer.
bool RawDevelopLibRaw::scalesHere() const {
  return scaling && scaling->sites && scaling->clip && imgdata.sizes.iwidth == imgdata.rawdata.sizes.width &&
         imgdata.sizes.iheight == imgdata.rawdata.sizes.height;
}

void RawDevelopLibRaw::copy_bayer(unsigned short cblack[4], unsigned short* dmaxp) {
  if (!scalesHere()) {
    LibRaw::copy_bayer(cblack, dmaxp);
    return;
  }
  // The scaling below writes every site from the unpacked data. A data maximum above 0 tells LibRaw
  // that the sites were copied (it would otherwise subtract blacks over the still empty buffer).
  *dmaxp = std::max<unsigned short>(*dmaxp, 1);
}

void RawDevelopLibRaw::convert_to_rgb_loop(float out_cam[3][4]) {
  if (libraw_internal_data.internal_output_params.raw_color) return;
  LibRaw::convert_to_rgb_loop(out_cam);
}

void RawDevelopLibRaw::scale_colors_loop(float scale_mul[4]) {
  const auto& sizes = imgdata.sizes;
  const auto& rawdata = imgdata.rawdata;
  if (!scalesHere()) {
    LibRaw::scale_colors_loop(scale_mul);
    return;
  }
  const RawSensorSites& sites = *scaling->sites;
  RawClipMask& clip = *scaling->clip;
  const int width = sizes.iwidth, height = sizes.iheight;
  clip.reset(width, height);
  const std::uint16_t white = sites.white();
  const std::array<float, 3> factor = scaling->factor;
  const int periodCols = sites.periodCols();
  const std::size_t top = rawdata.sizes.top_margin, left = rawdata.sizes.left_margin;
  auto* image = imgdata.image;
  const auto sample = [&](std::uint16_t value, const RawSensorSites::Site& site) {
    // Values below black become 0, and adding 0.5 rounds to nearest. With black 512, scale 1/1024
    // and factor 30000, a value of 1024 gives 0.5, then 15000.
    const float v = std::max(0.0f, (static_cast<float>(value) - site.black) * site.scale);
    return static_cast<std::uint16_t>(std::min(65535.0f, v * factor[site.channel] + 0.5f));
  };
  const auto body = [&](int begin, int end) {
    for (int row = begin; row < end; ++row) {
      std::uint64_t* bits = clip.words.data() + static_cast<std::size_t>(row) * clip.wordsPerRow;
      auto* out = image + static_cast<std::size_t>(row) * width;
      const RawSensorSites::Site* phase = sites.periodRow(row);
      if (rawdata.raw_image) {
        // raw_pitch counts bytes, hence the halving for 16-bit samples; the margins lead to the
        // first visible site.
        const std::uint16_t* in = rawdata.raw_image + (row + top) * (rawdata.sizes.raw_pitch / 2) + left;
        for (int col = 0, c = 0; col < width; ++col) {
          const RawSensorSites::Site& site = phase[c];
          if (++c == periodCols) c = 0;
          const std::uint16_t value = in[col];
          // Tested on the raw value, so the white balance cannot change what counts as clipped.
          if (value >= white) bits[col / 64] |= std::uint64_t{1} << (col % 64);
          out[col][site.colour] = sample(value, site);
        }
      } else {
        const std::size_t stride = rawdata.color3_image ? 3 : 4;
        const auto* base = rawdata.color3_image ? &rawdata.color3_image[0][0] : &rawdata.color4_image[0][0];
        const std::uint16_t* in = base + (row + top) * (rawdata.sizes.raw_pitch / 2) + left * stride;
        for (int col = 0, c = 0; col < width; ++col, in += stride) {
          const RawSensorSites::Site* pixel = phase + static_cast<std::size_t>(c) * 3;
          if (++c == periodCols) c = 0;
          bool clipped = false;
          for (int ch = 0; ch < 3; ++ch) {
            clipped = clipped || in[ch] >= white;
            out[col][ch] = sample(in[ch], pixel[ch]);
          }
          out[col][3] = 0;
          if (clipped) bits[col / 64] |= std::uint64_t{1} << (col % 64);
        }
      }
    }
  };
  if (scaling->parallelRows && *scaling->parallelRows) {
    (*scaling->parallelRows)(height, body);
  } else {
    body(0, height);
  }
  // Worked out after the bands are done, so they need not share a flag.
  clip.any = std::any_of(clip.words.begin(), clip.words.end(), [](std::uint64_t w) { return w != 0; });
}

}  // namespace kelmora
