#include "tests/Support/ImageIO/RawChartFixture.hpp"

#include <tiffio.h>

#include <algorithm>
#include <cmath>

namespace kelmora::testing {
namespace {

// sRGB-encoded values of the 24 colour-checker patches (the published chart averages).
constexpr std::array<std::array<int, 3>, 24> patchesEncoded = {{
    {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},   {133, 128, 177}, {103, 189, 170},
    {214, 126, 44},  {80, 91, 166},   {193, 90, 99},   {94, 60, 108},   {157, 188, 64},  {224, 163, 46},
    {56, 61, 150},   {70, 148, 73},   {175, 54, 60},   {231, 199, 31},  {187, 86, 149},  {8, 133, 161},
    {243, 243, 242}, {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52},
}};

double toLinear(double e) {
  return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
}

using Vec = std::array<double, 3>;
using Mat = std::array<double, 9>;

Vec transform(const Mat& m, const Vec& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

constexpr Mat srgbToXYZ = {0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522,
                           0.0721750, 0.0193339, 0.1191920, 0.9503041};
constexpr Mat bradford = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
constexpr Mat bradfordInverse = {0.9869929, -0.1470543, 0.1599627, 0.4323053, 0.5183603,
                                 0.0492912, -0.0085287, 0.0400428, 0.9684867};

// The white of a light: D65 for 6504 K, else a Planckian radiator (Kim et al.'s cubic fit of the locus).
Vec whiteXYZ(double kelvin) {
  double x = 0.31271, y = 0.32902;
  if (std::fabs(kelvin - 6504) > 1) {
    const double t = kelvin;
    x = t <= 4000 ? -0.2661239e9 / (t * t * t) - 0.2343589e6 / (t * t) + 0.8776956e3 / t + 0.179910
                  : -3.0258469e9 / (t * t * t) + 2.1070379e6 / (t * t) + 0.2226347e3 / t + 0.240390;
    y = t <= 2222   ? -1.1063814 * x * x * x - 1.34811020 * x * x + 2.18555832 * x - 0.20219683
        : t <= 4000 ? -0.9549476 * x * x * x - 1.37418593 * x * x + 2.09137015 * x - 0.16748867
                    : 3.0817580 * x * x * x - 5.87338670 * x * x + 3.75112997 * x - 0.37001483;
  }
  return {x / y, 1.0, (1 - x - y) / y};
}

// XYZ under D65 → XYZ under the light (Bradford), so the scene looks as it would lit by that light.
Vec adaptFromD65(const Vec& xyz, double kelvin) {
  const Vec src = transform(bradford, whiteXYZ(6504));
  const Vec dst = transform(bradford, whiteXYZ(kelvin));
  Vec cone = transform(bradford, xyz);
  for (int i = 0; i < 3; ++i)
    cone[static_cast<std::size_t>(i)] *= dst[static_cast<std::size_t>(i)] / src[static_cast<std::size_t>(i)];
  return transform(bradfordInverse, cone);
}

// The camera's response, 0…1 of its range, to a linear sRGB scene value under the chart's light.
Vec cameraResponse(const Vec& linearSRGB, double kelvin) {
  return transform(RawChart::cameraMatrix(), adaptFromD65(transform(srgbToXYZ, linearSRGB), kelvin));
}

// The upright chart's scene value at a pixel: patches above, the ramp below; 0.18 grey between.
Vec sceneAt(int x, int y, int width, int height) {
  if (const auto index = RawChart::patchAt(x, y, width, height)) return RawChart::patch(*index);
  if (y >= height * 4 / 5) {
    const double v = RawChart::ramp(static_cast<double>(x) / std::max(width - 1, 1));
    return {v, v, v};
  }
  return {0.18, 0.18, 0.18};
}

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
  TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, matrix);
  TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, 21);  // D65
}

}  // namespace

std::array<double, 3> RawChart::patch(int index) {
  const auto& e = patchesEncoded[static_cast<std::size_t>(std::clamp(index, 0, 23))];
  return {toLinear(e[0] / 255.0), toLinear(e[1] / 255.0), toLinear(e[2] / 255.0)};
}

double RawChart::ramp(double t) {
  return 0.005 + 0.9 * std::clamp(t, 0.0, 1.0);
}

const std::array<double, 9>& RawChart::cameraMatrix() {
  // A typical Bayer sensor's XYZ → camera matrix: broad, overlapping channels.
  static const Mat matrix = {0.6722, -0.0635, -0.0963, -0.4287, 1.2460, 0.2028, -0.0908, 0.2162, 0.5668};
  return matrix;
}

std::array<double, 3> RawChart::neutralFor(double kelvin) {
  Vec n = transform(cameraMatrix(), whiteXYZ(kelvin));
  const double peak = std::max({n[0], n[1], n[2]});
  for (double& c : n) c /= peak;
  return n;
}

std::optional<int> RawChart::patchAt(int x, int y, int width, int height) {
  const int chartHeight = height * 4 / 5;
  if (y >= chartHeight) return std::nullopt;
  const int col = x * 6 / width, row = y * 4 / chartHeight;
  const int cx = x - col * width / 6, cy = y - row * chartHeight / 4;
  const int cw = width / 6, ch = chartHeight / 4;
  // A margin of an eighth of the cell on each side stays grey.
  if (cx < cw / 8 || cx >= cw - cw / 8 || cy < ch / 8 || cy >= ch - ch / 8) return std::nullopt;
  return row * 6 + col;
}

bool writeRawChart(const std::filesystem::path& path, const RawChart& chart) {
  const int storedWidth = chart.width;
  const int storedHeight = chart.height;
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return false;
  const bool cfa = chart.layout == RawChart::Layout::cfaRGGB;
  const int samples = cfa ? 1 : 3;
  commonTags(tiff, static_cast<std::uint32_t>(storedWidth), static_cast<std::uint32_t>(storedHeight), samples,
             chart.orientation);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, cfa ? 32803 : 34892);
  if (cfa) {
    static const std::uint16_t dims[2] = {2, 2};
    static const std::uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, dims);
    TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, pattern);
  }
  const std::uint32_t white = chart.whiteLevel;
  TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, &white);
  const float black = chart.blackLevel;
  TIFFSetField(tiff, TIFFTAG_BLACKLEVEL, 1, &black);
  const auto neutral = RawChart::neutralFor(chart.kelvin);
  float asShot[3] = {static_cast<float>(neutral[0]), static_cast<float>(neutral[1]),
                     static_cast<float>(neutral[2])};
  TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, asShot);
  if (chart.baselineExposure != 0) TIFFSetField(tiff, TIFFTAG_BASELINEEXPOSURE, chart.baselineExposure);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(storedHeight));

  // Exposed so that a perfect white under the light reads 0.85 of the range in its strongest channel.
  const double range = chart.whiteLevel - chart.blackLevel;
  const Vec whiteResponse = transform(RawChart::cameraMatrix(), whiteXYZ(chart.kelvin));
  const double scale = RawChart::exposure / std::max({whiteResponse[0], whiteResponse[1], whiteResponse[2]});
  std::vector<std::uint16_t> rows(static_cast<std::size_t>(storedWidth) * storedHeight * samples);
  for (int sy = 0; sy < storedHeight; ++sy) {
    for (int sx = 0; sx < storedWidth; ++sx) {
      const Vec response = cameraResponse(sceneAt(sx, sy, chart.width, chart.height), chart.kelvin);
      auto code = [&](double v) {
        return static_cast<std::uint16_t>(
            std::lround(std::clamp(chart.blackLevel + v * scale * range, 0.0, 65535.0)));
      };
      const std::size_t at = (static_cast<std::size_t>(sy) * storedWidth + sx) * samples;
      if (cfa) {
        const int colour = (sy % 2 == 0) ? (sx % 2 == 0 ? 0 : 1) : (sx % 2 == 0 ? 1 : 2);
        rows[at] = code(response[static_cast<std::size_t>(colour)]);
      } else {
        for (int c = 0; c < 3; ++c) rows[at + c] = code(response[static_cast<std::size_t>(c)]);
      }
    }
  }
  const tmsize_t bytes = static_cast<tmsize_t>(rows.size() * sizeof(std::uint16_t));
  const bool ok = TIFFWriteEncodedStrip(tiff, 0, rows.data(), bytes) == bytes;
  TIFFClose(tiff);
  return ok;
}

bool truncateFile(const std::filesystem::path& path, std::uintmax_t keep) {
  std::error_code ec;
  std::filesystem::resize_file(path, keep, ec);
  return !ec;
}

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
  const bool ok = TIFFWriteRawStrip(tiff, 0, few.data(), static_cast<tmsize_t>(few.size())) > 0;
  TIFFClose(tiff);
  return ok;
}

}  // namespace kelmora::testing
