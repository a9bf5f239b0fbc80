/*
 * Renders a synthetic colour chart into an uncompressed DNG with libtiff, and makes awkward
 * variants: an extra JPEG preview, a file cut short, a huge declared size. writeRawChart takes
 * linear sRGB from sceneAt for each image pixel, adapts it to the chart's light, applies the
 * camera matrix and scales the result to sensor codes. The same matrix and light also go into the
 * colour tags, so pixels and tags must change together or a reader will develop wrong colours.
 * appendJpegPreview and truncateFile work on a file that already exists.
 */
#include "tests/Support/ImageIO/RawChartFixture.hpp"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace kelmora::testing {
namespace {

// sRGB-encoded values of the 24 colour-checker patches (the published chart averages).
constexpr std::array<std::array<int, 3>, 24> patchesEncoded = {{
    {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},   {133, 128, 177}, {103, 189, 170},
    {214, 126, 44},  {80, 91, 166},   {193, 90, 99},   {94, 60, 108},   {157, 188, 64},  {224, 163, 46},
    {56, 61, 150},   {70, 148, 73},   {175, 54, 60},   {231, 199, 31},  {187, 86, 149},  {8, 133, 161},
    {243, 243, 242}, {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52},
}};

// Undoes the sRGB transfer curve, which is linear up to 0.04045 and a power curve above. An
// encoded 122 is 122 / 255 = 0.478 and gives about 0.195.
double toLinear(double e) {
  return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
}

using Vec = std::array<double, 3>;
using Mat = std::array<double, 9>;

// Matrices are stored row by row, so m[3] to m[5] produce the second component.
Vec transform(const Mat& m, const Vec& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// Takes linear sRGB to XYZ relative to D65: {1, 1, 1} becomes about {0.950, 1.000, 1.089}, the
// white that whiteXYZ gives for 6504 K.
constexpr Mat srgbToXYZ = {0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522,
                           0.0721750, 0.0193339, 0.1191920, 0.9503041};
constexpr Mat bradford = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
// Must remain the inverse of bradford, or adaptFromD65 would shift colours even when the light is
// D65 itself.
constexpr Mat bradfordInverse = {0.9869929, -0.1470543, 0.1599627, 0.4323053, 0.5183603,
                                 0.0492912, -0.0085287, 0.0400428, 0.9684867};

// The white of a light: D65 for 6504 K, else a Planckian radiator (Kim et al.'s cubic fit of the locus).
Vec whiteXYZ(double kelvin) {
  double x = 0.31271, y = 0.32902;
  // Within 1 K of 6504 the D65 point above stays in use. It lies slightly off the Planckian curve,
  // so the fit would not return it.
  if (std::fabs(kelvin - 6504) > 1) {
    const double t = kelvin;
    x = t <= 4000 ? -0.2661239e9 / (t * t * t) - 0.2343589e6 / (t * t) + 0.8776956e3 / t + 0.179910
                  : -3.0258469e9 / (t * t * t) + 2.1070379e6 / (t * t) + 0.2226347e3 / t + 0.240390;
    // The y polynomial takes the x just computed, so x has to come first. The x fit changes at
    // 4000 K, the y fit at 2222 K and 4000 K.
    y = t <= 2222   ? -1.1063814 * x * x * x - 1.34811020 * x * x + 2.18555832 * x - 0.20219683
        : t <= 4000 ? -0.9549476 * x * x * x - 1.37418593 * x * x + 2.09137015 * x - 0.16748867
                    : 3.0817580 * x * x * x - 5.87338670 * x * x + 3.75112997 * x - 0.37001483;
  }
  // Scales the chromaticity so that Y is 1. For D65 this gives {0.950, 1.0, 1.089}.
  return {x / y, 1.0, (1 - x - y) / y};
}

// XYZ under D65 → XYZ under the light (Bradford), so the scene looks as it would lit by that light.
Vec adaptFromD65(const Vec& xyz, double kelvin) {
  // Each cone signal is multiplied by the ratio of the two whites. At 6504 K the ratios are 1 and
  // the colour comes back unchanged apart from rounding.
  const Vec src = transform(bradford, whiteXYZ(6504));
  const Vec dst = transform(bradford, whiteXYZ(kelvin));
  Vec cone = transform(bradford, xyz);
  for (int i = 0; i < 3; ++i)
    cone[static_cast<std::size_t>(i)] *= dst[static_cast<std::size_t>(i)] / src[static_cast<std::size_t>(i)];
  return transform(bradfordInverse, cone);
}

// The camera's response, 0…1 of its range, to a linear sRGB scene value under the chart's light.
Vec cameraResponse(const Vec& linearSRGB, double kelvin) {
  // The result is not yet exposed: writeRawChart multiplies it by its own scale before turning it
  // into codes.
  return transform(RawChart::cameraMatrix(), adaptFromD65(transform(srgbToXYZ, linearSRGB), kelvin));
}

// Sets the tags that the chart and the oversized file share. `samples` is 1 for a colour filter
// array and 3 for full colour per pixel; callers still have to set the photometric tag and the
// strip or tile layout.
void commonTags(TIFF* tiff, std::uint32_t width, std::uint32_t height, int samples, int orientation) {
  static const std::uint8_t version[4] = {1, 4, 0, 0};
  static const std::uint8_t backward[4] = {1, 1, 0, 0};
  TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
  TIFFSetField(tiff, TIFFTAG_MAKE, "Kelmora");
  TIFFSetField(tiff, TIFFTAG_MODEL, "Chart Camera");
  TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "Kelmora Chart Camera");
  TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
  TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, backward);
  float matrix[9];
  for (std::size_t i = 0; i < 9; ++i) matrix[i] = static_cast<float>(RawChart::cameraMatrix()[i]);
  // libtiff wants a count before the pointer for this variable-length field, while the fixed-size
  // version tags above take the pointer alone. The arguments are variadic, so the compiler does
  // not catch a wrong form.
  TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, matrix);
  TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, 21);  // D65
}

}  // namespace

std::array<double, 3> RawChart::sceneAt(int x, int y) const {
  // A scene function replaces the whole chart, overrides included. Without one the order is
  // patches, then the ramp in the bottom fifth, then 0.18 grey for the margins around patches. All
  // of these values are linear sRGB.
  if (scene) return scene(x, y);
  if (const auto index = RawChart::patchAt(x, y, width, height)) {
    if (const auto found = patchOverrides.find(*index); found != patchOverrides.end()) return found->second;
    return RawChart::patch(*index);
  }
  // Must split the height as patchAt does. For height 500 both put the ramp at row 400 and below.
  if (y >= height * 4 / 5) {
    // Dividing by width - 1 lets the last column reach the end of the ramp, and the lower bound of
    // 1 avoids a division by zero for a one-pixel width.
    const double v = RawChart::ramp(static_cast<double>(x) / std::max(width - 1, 1));
    return {v, v, v};
  }
  return {0.18, 0.18, 0.18};
}

std::uint16_t RawChart::blackAt(int x, int y) const {
  // An empty pattern or a repeat size below 1 falls back to the single level, which also keeps the
  // modulo below from dividing by zero.
  if (blackPattern.empty() || blackRepeatRows < 1 || blackRepeatCols < 1) return blackLevel;
  // The pattern is stored row by row and needs rows times columns entries. With a 2 x 2 pattern, x
  // = 3 and y = 2 pick entry 0 * 2 + 1 = 1.
  return blackPattern[static_cast<std::size_t>((y % blackRepeatRows) * blackRepeatCols +
                                               x % blackRepeatCols)];
}

std::array<double, 3> RawChart::patch(int index) {
  // An index outside the chart is clamped to the nearest end, so 30 gives patch 23.
  const auto& e = patchesEncoded[static_cast<std::size_t>(std::clamp(index, 0, 23))];
  return {toLinear(e[0] / 255.0), toLinear(e[1] / 255.0), toLinear(e[2] / 255.0)};
}

double RawChart::ramp(double t) {
  // Runs from 0.005 at t = 0 to 0.905 at t = 1.
  return 0.005 + 0.9 * std::clamp(t, 0.0, 1.0);
}

const std::array<double, 9>& RawChart::cameraMatrix() {
  // A typical Bayer sensor's XYZ → camera matrix: broad, overlapping channels.
  static const Mat matrix = {0.6722, -0.0635, -0.0963, -0.4287, 1.2460, 0.2028, -0.0908, 0.2162, 0.5668};
  return matrix;
}

// The camera's response to the light's white, scaled so that the strongest channel is 1. Only the
// ratios between the channels carry the tint of the light.
std::array<double, 3> RawChart::neutralFor(double kelvin) {
  Vec n = transform(cameraMatrix(), whiteXYZ(kelvin));
  const double peak = std::max({n[0], n[1], n[2]});
  for (double& c : n) c /= peak;
  return n;
}

std::optional<int> RawChart::patchAt(int x, int y, int width, int height) {
  const int chartHeight = height * 4 / 5;
  if (y >= chartHeight) return std::nullopt;
  // For a 600 x 500 chart the patch area is 400 high and cells are 100 x 100. The point (250, 150)
  // lies in column 2, row 1, at (50, 50) within its cell, and returns 8. At x = 205 it is only 5
  // pixels in, less than the margin of 100 / 8 = 12, and returns nothing. width must not be zero.
  const int col = x * 6 / width, row = y * 4 / chartHeight;
  const int cx = x - col * width / 6, cy = y - row * chartHeight / 4;
  const int cw = width / 6, ch = chartHeight / 4;
  // A margin of an eighth of the cell on each side stays grey.
  if (cx < cw / 8 || cx >= cw - cw / 8 || cy < ch / 8 || cy >= ch - ch / 8) return std::nullopt;
  return row * 6 + col;
}

bool writeRawChart(const std::filesystem::path& path, const RawChart& chart) {
  const int margin = chart.activeMargin;
  // The margin surrounds the image on all four sides. The size tags declare the stored size, and
  // ActiveArea below marks the image inside it.
  const int storedWidth = chart.width + 2 * margin;
  const int storedHeight = chart.height + 2 * margin;
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return false;
  const bool cfa = chart.layout == RawChart::Layout::cfaRGGB;
  const int samples = cfa ? 1 : 3;
  commonTags(tiff, static_cast<std::uint32_t>(storedWidth), static_cast<std::uint32_t>(storedHeight), samples,
             chart.orientation);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, cfa ? 32803 : 34892);
  if (cfa) {
    // cfaRepeat holds rows first, then columns, the same order in which the pixel loop reads it.
    TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, chart.cfaRepeat.data());
    TIFFSetField(tiff, TIFFTAG_CFAPATTERN, static_cast<int>(chart.cfaPattern.size()),
                 chart.cfaPattern.data());
  }
  const std::uint32_t white = chart.whiteLevel;
  TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, &white);
  if (!chart.blackPattern.empty()) {
    const std::uint16_t dims[2] = {static_cast<std::uint16_t>(chart.blackRepeatRows),
                                   static_cast<std::uint16_t>(chart.blackRepeatCols)};
    TIFFSetField(tiff, TIFFTAG_BLACKLEVELREPEATDIM, dims);
    // The rational black level tag is handed to libtiff as floats, so the integer levels are
    // converted first.
    std::vector<float> blacks(chart.blackPattern.begin(), chart.blackPattern.end());
    TIFFSetField(tiff, TIFFTAG_BLACKLEVEL, static_cast<int>(blacks.size()), blacks.data());
  } else {
    const float black = chart.blackLevel;
    TIFFSetField(tiff, TIFFTAG_BLACKLEVEL, 1, &black);
  }
  if (margin > 0) {
    // The order is top, left, bottom, right. A 600 x 400 chart with a margin of 8 gives {8, 8,
    // 408, 608}.
    const std::uint32_t area[4] = {static_cast<std::uint32_t>(margin), static_cast<std::uint32_t>(margin),
                                   static_cast<std::uint32_t>(margin + chart.height),
                                   static_cast<std::uint32_t>(margin + chart.width)};
    TIFFSetField(tiff, TIFFTAG_ACTIVEAREA, area);
  }
  if (chart.defaultCrop) {
    const auto& crop = *chart.defaultCrop;
    // The first two crop values are the origin and the last two the size.
    const float origin[2] = {static_cast<float>(crop[0]), static_cast<float>(crop[1])};
    const float size[2] = {static_cast<float>(crop[2]), static_cast<float>(crop[3])};
    TIFFSetField(tiff, TIFFTAG_DEFAULTCROPORIGIN, origin);
    TIFFSetField(tiff, TIFFTAG_DEFAULTCROPSIZE, size);
  }
  const auto neutral = RawChart::neutralFor(chart.kelvin);
  float asShot[3] = {static_cast<float>(neutral[0]), static_cast<float>(neutral[1]),
                     static_cast<float>(neutral[2])};
  TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, asShot);
  if (chart.baselineExposure != 0) TIFFSetField(tiff, TIFFTAG_BASELINEEXPOSURE, chart.baselineExposure);

  // Exposed so that a perfect white under the light reads 0.85 of the range in its strongest channel.
  const Vec whiteResponse = transform(RawChart::cameraMatrix(), whiteXYZ(chart.kelvin));
  // One factor serves all three channels, so a neutral scene colour keeps the ratios written to
  // AsShotNeutral.
  const double scale = RawChart::exposure / std::max({whiteResponse[0], whiteResponse[1], whiteResponse[2]});
  // The size_t cast comes before the multiplications so that large charts do not overflow int.
  std::vector<std::uint16_t> rows(static_cast<std::size_t>(storedWidth) * storedHeight * samples);
  for (int sy = 0; sy < storedHeight; ++sy) {
    for (int sx = 0; sx < storedWidth; ++sx) {
      const std::size_t at = (static_cast<std::size_t>(sy) * storedWidth + sx) * samples;
      const int x = sx - margin, y = sy - margin;
      // Margin pixels are handled before sceneAt and blackAt run, because negative coordinates
      // would give blackAt a negative index.
      if (x < 0 || y < 0 || x >= chart.width || y >= chart.height) {
        // Masked pixels: dark and noisy, nothing a developer should show.
        for (int c = 0; c < samples; ++c)
          rows[at + c] = static_cast<std::uint16_t>(chart.blackLevel / 2 + (sx * 7 + sy * 3) % 64);
        continue;
      }
      const Vec response = cameraResponse(chart.sceneAt(x, y), chart.kelvin);
      const double black = chart.blackAt(x, y);
      auto code = [&](double v) {
        // The signal fills the span between this position's black and the white level: with black
        // 100, white 1000 and an exposed value of 0.5 the code is 100 + 450 = 550. The clamp
        // catches highlights above white and the negative responses that strongly coloured light
        // can produce, before the cast to 16 bits.
        const double range = chart.whiteLevel - black;
        return static_cast<std::uint16_t>(
            std::lround(std::clamp(black + v * scale * range, 0.0, double(chart.whiteLevel))));
      };
      if (cfa) {
        const int repeatRows = std::max<int>(chart.cfaRepeat[0], 1);
        const int repeatCols = std::max<int>(chart.cfaRepeat[1], 1);
        // Counts from the corner of the image, not of the stored frame, so the filter pattern
        // keeps its phase whatever the margin is.
        const std::size_t cell = static_cast<std::size_t>((y % repeatRows) * repeatCols + x % repeatCols);
        // A cell beyond the end of the pattern counts as 1, and the modulo keeps the channel index
        // between 0 and 2.
        const int colour = cell < chart.cfaPattern.size() ? chart.cfaPattern[cell] % 3 : 1;
        rows[at] = code(response[static_cast<std::size_t>(colour)]);
      } else {
        for (int c = 0; c < 3; ++c) rows[at + c] = code(response[static_cast<std::size_t>(c)]);
      }
    }
  }
  bool ok = true;
  if (chart.tileSide > 0) {
    const int side = chart.tileSide;
    // The tile size has to be set before the first tile is written. TIFF expects a multiple of 16
    // for both sides.
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(side));
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(side));
    std::vector<std::uint16_t> tile(static_cast<std::size_t>(side) * side * samples);
    for (int ty = 0; ty < storedHeight && ok; ty += side) {
      for (int tx = 0; tx < storedWidth && ok; tx += side) {
        // Tiles at the right and bottom edges are only partly filled, so without clearing they
        // would carry samples of the previous tile in their padding.
        std::fill(tile.begin(), tile.end(), 0);
        for (int y = 0; y < side && ty + y < storedHeight; ++y) {
          for (int x = 0; x < side && tx + x < storedWidth; ++x) {
            for (int c = 0; c < samples; ++c) {
              tile[(static_cast<std::size_t>(y) * side + x) * samples + c] =
                  rows[(static_cast<std::size_t>(ty + y) * storedWidth + tx + x) * samples + c];
            }
          }
        }
        const tmsize_t bytes = static_cast<tmsize_t>(tile.size() * sizeof(std::uint16_t));
        // TIFFWriteTile returns the bytes written or -1. Anything but a full tile clears ok and
        // ends both loops.
        ok = TIFFWriteTile(tiff, tile.data(), static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty),
                           0, 0) == bytes;
      }
    }
  } else {
    // Declares the whole image as one strip, which is why a single write of strip 0 covers it.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(storedHeight));
    const tmsize_t bytes = static_cast<tmsize_t>(rows.size() * sizeof(std::uint16_t));
    ok = TIFFWriteEncodedStrip(tiff, 0, rows.data(), bytes) == bytes;
  }
  // Closing writes the directory and frees the handle, so it runs after a failed write too.
  TIFFClose(tiff);
  return ok;
}

bool appendJpegPreview(const std::filesystem::path& path, const std::vector<std::uint8_t>& jpeg,
                       std::uint32_t width, std::uint32_t height) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const auto u16 = [&](std::size_t at) { return std::uint32_t(file[at]) | std::uint32_t(file[at + 1]) << 8; };
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  // A file that could not be read leaves the vector empty and is turned away here, before any
  // offset is read from it.
  if (file.size() < 8 || file[0] != 'I' || file[1] != 'I') return false;  // libtiff writes little-endian here
  // The last directory of the chain: its next-directory offset gets the preview's.
  std::size_t directory = u32(4), nextAt = 0;
  // The limit of 16 directories stops the walk on a chain that loops back on itself.
  for (int guard = 0; directory != 0 && guard < 16; ++guard) {
    if (directory + 2 > file.size()) return false;
    // A directory is a two-byte count, 12 bytes per entry and a four-byte next offset. One at byte
    // 8 with 20 entries has that offset at 8 + 2 + 240 = 250.
    nextAt = directory + 2 + std::size_t(u16(directory)) * 12;
    if (nextAt + 4 > file.size()) return false;
    directory = u32(nextAt);
  }
  while (file.size() % 4) file.push_back(0);
  const auto put16 = [&](std::uint32_t v) {
    file.push_back(std::uint8_t(v));
    file.push_back(std::uint8_t(v >> 8));
  };
  const auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  const auto start = static_cast<std::uint32_t>(file.size());
  // Must match the number of entry calls below, since bitsAt and jpegAt are computed from it
  // before anything is written.
  constexpr std::uint32_t entries = 10;
  // With start at 1000 the directory ends at 1000 + 2 + 120 + 4 = 1126, where the three
  // BitsPerSample values go. Their 6 bytes and 2 of padding put the JPEG at 1134.
  const std::uint32_t bitsAt = start + 2 + entries * 12 + 4;
  const std::uint32_t jpegAt = bitsAt + 6 + 2;
  const auto patch32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = std::uint8_t(v >> (8 * i));
  };
  // Links the new directory to the end of the chain, so existing offsets stay valid because
  // nothing before it moves.
  patch32(nextAt, start);
  put16(entries);
  // Writing the value as 32 bits also suits the 16-bit type: little-endian order puts a short
  // value into the first two bytes of the field. Calls must follow ascending tag numbers, as TIFF
  // requires.
  const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    put16(tag);
    put16(type);
    put32(count);
    put32(value);
  };
  entry(254, 4, 1, 1);                                        // NewSubFileType: reduced-size preview
  entry(256, 4, 1, width);                                    // ImageWidth
  entry(257, 4, 1, height);                                   // ImageLength
  entry(258, 3, 3, bitsAt);                                   // BitsPerSample 8, 8, 8
  entry(259, 3, 1, 7);                                        // Compression: JPEG
  entry(262, 3, 1, 6);                                        // PhotometricInterpretation: YCbCr
  entry(273, 4, 1, jpegAt);                                   // StripOffsets
  entry(277, 3, 1, 3);                                        // SamplesPerPixel
  entry(278, 4, 1, height);                                   // RowsPerStrip
  entry(279, 4, 1, static_cast<std::uint32_t>(jpeg.size()));  // StripByteCounts
  // A zero next offset makes the preview the last directory.
  put32(0);
  for (int i = 0; i < 3; ++i) put16(8);
  // Fills the two bytes of padding that jpegAt allows for.
  put16(0);
  file.insert(file.end(), jpeg.begin(), jpeg.end());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return bool(out);
}

bool truncateFile(const std::filesystem::path& path, std::uintmax_t keep) {
  std::error_code ec;
  // A `keep` beyond the current size makes the file longer, filled with zeros, instead of cutting
  // it.
  std::filesystem::resize_file(path, keep, ec);
  return !ec;
}

// Declares a side x side sensor image but stores only 256 bytes of it. A side of 40000 announces
// 40000 * 40000 * 2 bytes, about 3.2 GB, in a file of a few hundred bytes plus tags.
bool writeOversizedDng(const std::filesystem::path& path, std::uint32_t side) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return false;
  commonTags(tiff, side, side, 1, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, 32803);
  static const std::uint16_t dims[2] = {2, 2};
  static const std::uint8_t pattern[4] = {0, 1, 1, 2};
  TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, dims);
  TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, pattern);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, side);
  std::vector<std::uint8_t> few(256, 0);
  // The raw call stores the bytes as given and records their real length, so the strip stays far
  // shorter than the declared dimensions imply.
  const bool ok = TIFFWriteRawStrip(tiff, 0, few.data(), static_cast<tmsize_t>(few.size())) > 0;
  TIFFClose(tiff);
  return ok;
}

}  // namespace kelmora::testing
