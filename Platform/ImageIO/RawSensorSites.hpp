#pragma once
// Internal to Platform/ImageIO (LibRaw's types): the photosites of an unpacked RAW file as both of
// RawDevelopDecoder's decodes read them.

#include <libraw/libraw.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kelmora {

// Each photosite of the visible sensor area (LibRaw's, the DNG's active area): the colour it records
// and where its black and white lie. The filter layout and the black-level pattern both repeat, so
// one period of them is tabled once per file, after unpacking, from the file's own values (LibRaw's
// working copies change while it develops). Immutable; any thread may read it.
class RawSensorSites {
 public:
  enum class Layout { bayer, xtrans, linear };

  struct Site {
    std::uint8_t channel = 0;  // 0 red, 1 green, 2 blue
    std::uint8_t colour = 0;   // LibRaw's colour index (0 to 3; its second green is 3)
    float black = 0;           // in raw units
    float scale = 0;           // 1 / (white − black): raw units above black → 0…1 of the range
  };

  // Nothing for a mosaic that is neither a 2 × 2 Bayer cell nor the X-Trans layout, for a sensor of
  // other than three colours, and for a file without a white level above its blacks.
  static std::optional<RawSensorSites> make(LibRaw& raw);

  // The black level of one photosite, in raw units: the file's black, its colour's (LibRaw's colour
  // index 0 to 3) and the repeating pattern's entry for its row and column of the visible area. After
  // unpacking LibRaw keeps a DNG's BlackLevel pattern of any repeat in cblack[6…] (cblack[4] rows,
  // cblack[5] columns) and leaves black and cblack[0…3] at 0. Both decodes take their blacks from here.
  static double photositeBlack(const libraw_colordata_t& color, int row, int col, int colour);

  Layout layout() const { return layout_; }
  // The raw value at and above which a photosite is clipped (the white level).
  std::uint16_t white() const { return white_; }
  int periodRows() const { return rows_; }
  int periodCols() const { return cols_; }

  // Mosaic layouts: the photosite at (row, col) of the visible area (both at least 0).
  const Site& at(int row, int col) const {
    return table_[static_cast<std::size_t>((row % rows_) * cols_ + col % cols_)];
  }
  // The period's row that `row` falls on: periodCols() sites (three per pixel for a linear layout),
  // the first for column 0.
  const Site* periodRow(int row) const {
    return table_.data() +
           static_cast<std::size_t>((row % rows_) * cols_) * (layout_ == Layout::linear ? 3 : 1);
  }
  // Linear layouts: `channel` (0 to 2) of the pixel at (row, col).
  const Site& at(int row, int col, int channel) const {
    return table_[static_cast<std::size_t>(((row % rows_) * cols_ + col % cols_) * 3 + channel)];
  }

 private:
  Layout layout_ = Layout::bayer;
  std::uint16_t white_ = 0;
  int rows_ = 1;
  int cols_ = 1;
  std::vector<Site> table_;
};

}  // namespace kelmora
