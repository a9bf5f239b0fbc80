/*
 * Builds a lookup table covering one repeat of a sensor's colour filter and black-level pattern,
 * so that reading a photosite later costs only a modulo and an index. make picks the layout from
 * whichever pixel buffer LibRaw has filled, so the file must be unpacked first. A mosaic has its
 * filter confirmed by mosaicOf; a linear image skips that step. Each entry then takes its black
 * from photositeBlack, and the finished table is refused if any black reaches the white level.
 */
#include "Platform/ImageIO/RawSensorSites.hpp"

#include <algorithm>
#include <numeric>

#include "Platform/ImageIO/DngHeader.hpp"

namespace kelmora {
namespace {

// LibRaw's colour index of a photosite as one of our three channels (its second green is 3).
std::uint8_t channelOfColour(int colour) {
  return static_cast<std::uint8_t>(colour == 3 ? 1 : std::clamp(colour, 0, 2));
}

// The mosaic's period and whether it is one a developer reads: a 2 × 2 Bayer cell that LibRaw's 8 × 2
// filter word repeats, or X-Trans. Nothing for any other filter (Leaf's 16 × 16, CMYG, broken
// patterns LibRaw filled in from a DNG).
std::optional<std::pair<RawSensorSites::Layout, int>> mosaicOf(LibRaw& raw) {
  const unsigned filters = raw.imgdata.idata.filters;
  if (filters == 9) {
    std::vector<std::uint8_t> cell(36);
    for (int r = 0; r < 6; ++r) {
      for (int c = 0; c < 6; ++c) {
        const int colour = raw.COLOR(r, c);
        if (colour < 0 || colour > 2) return std::nullopt;
        cell[static_cast<std::size_t>(r * 6 + c)] = static_cast<std::uint8_t>(colour);
      }
    }
    if (!isKnownColourFilter(6, 6, cell)) return std::nullopt;
    return std::pair{RawSensorSites::Layout::xtrans, 6};
  }
  if (filters < 1000) return std::nullopt;
  std::vector<std::uint8_t> cell(4);
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      const int colour = raw.COLOR(r, c);
      if (colour < 0 || colour > 3) return std::nullopt;
      // Row 5, column 2 folds to slot 1 * 2 + 0 = 2, so it must match the site at row 1, column 0.
      // A longer filter repeat fails here.
      const auto at = static_cast<std::size_t>((r % 2) * 2 + c % 2);
      if (r < 2 && c < 2) {
        cell[at] = channelOfColour(colour);
      } else if (cell[at] != channelOfColour(colour)) {
        return std::nullopt;
      }
    }
  }
  if (!isKnownColourFilter(2, 2, cell)) return std::nullopt;
  return std::pair{RawSensorSites::Layout::bayer, 2};
}

}  // namespace

double RawSensorSites::photositeBlack(const libraw_colordata_t& color, int row, int col, int colour) {
  // The clamp keeps a colour index out of entries 4 and 5, which hold the pattern's dimensions.
  double black = double(color.black) + double(color.cblack[std::clamp(colour, 0, 3)]);
  const unsigned rows = color.cblack[4], cols = color.cblack[5];
  if (rows > 0 && cols > 0 && std::size_t{rows} * cols + 6 <= LIBRAW_CBLACK_SIZE) {
    // In a 2 × 2 pattern, row 3 and column 5 read entry 6 + 1 * 2 + 1 = 9.
    black += color.cblack[6 + (static_cast<unsigned>(row) % rows) * cols + static_cast<unsigned>(col) % cols];
  }
  return black;
}

std::optional<RawSensorSites> RawSensorSites::make(LibRaw& raw) {
  const auto& color = raw.imgdata.rawdata.color;
  const auto& rawdata = raw.imgdata.rawdata;
  if (raw.imgdata.idata.colors != 3 || color.maximum == 0 || color.maximum > 65535) return std::nullopt;
  RawSensorSites sites;
  sites.white_ = static_cast<std::uint16_t>(color.maximum);
  int cfaPeriod = 1;
  if (rawdata.raw_image) {
    const auto mosaic = mosaicOf(raw);
    if (!mosaic) return std::nullopt;
    sites.layout_ = mosaic->first;
    cfaPeriod = mosaic->second;
  } else if (rawdata.color3_image || rawdata.color4_image) {
    sites.layout_ = Layout::linear;
  } else {
    return std::nullopt;
  }
  const unsigned patternRows = color.cblack[4], patternCols = color.cblack[5];
  const bool pattern =
      patternRows > 0 && patternCols > 0 && std::size_t{patternRows} * patternCols + 6 <= LIBRAW_CBLACK_SIZE;
  // The table must repeat with both the filter and the blacks: X-Trans's 6 rows with a 4-row
  // pattern need 12.
  sites.rows_ = std::lcm(cfaPeriod, pattern ? static_cast<int>(patternRows) : 1);
  sites.cols_ = std::lcm(cfaPeriod, pattern ? static_cast<int>(patternCols) : 1);
  const bool linear = sites.layout_ == Layout::linear;
  sites.table_.resize(static_cast<std::size_t>(sites.rows_) * sites.cols_ * (linear ? 3 : 1));
  const auto site = [&](int row, int col, int colour) {
    Site s;
    s.channel = channelOfColour(colour);
    s.colour = static_cast<std::uint8_t>(std::clamp(colour, 0, 3));
    const double black = photositeBlack(color, row, col, colour);
    s.black = static_cast<float>(black);
    // White 16383 over black 512 gives 1 / 15871. The floor of 1 avoids dividing by zero when the
    // two meet; the check below then refuses the file.
    s.scale = static_cast<float>(1.0 / std::max(1.0, double(color.maximum) - black));
    return s;
  };
  for (int r = 0; r < sites.rows_; ++r) {
    for (int c = 0; c < sites.cols_; ++c) {
      const auto at = static_cast<std::size_t>(r * sites.cols_ + c);
      if (linear) {
        // Three neighbouring entries per pixel, the order in which at(row, col, channel) indexes
        // them.
        for (int ch = 0; ch < 3; ++ch) sites.table_[at * 3 + static_cast<std::size_t>(ch)] = site(r, c, ch);
      } else {
        sites.table_[at] = site(r, c, raw.COLOR(r, c));
      }
    }
  }
  // A black at or above the white leaves no range to read.
  for (const Site& s : sites.table_) {
    if (s.black >= float(color.maximum)) return std::nullopt;
  }
  return sites;
}

}  // namespace kelmora
