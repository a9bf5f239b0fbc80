#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kelmora::testing {

// DNG files of a known scene, written at test time through libtiff (no RAW sample ships with the
// system's packages and none is downloaded): a 6 × 4 chart of the 24 classic colour-checker patches
// over a neutral grey ramp along the bottom fifth, as a fixed synthetic camera would record it under a
// chosen light. The camera's XYZ → camera matrix is `cameraMatrix` (ColorMatrix1, calibrated for
// D65), so a developer that inverts it and balances for the as-shot neutral gives back the patches.
struct RawChart {
  enum class Layout { cfaRGGB, linearRaw };
  // The linear sRGB (D65) value of patch i (row-major, 0…23), and of the ramp at fraction t (0…1).
  static std::array<double, 3> patch(int index);
  static double ramp(double t);
  static const std::array<double, 9>& cameraMatrix();
  // The as-shot neutral the file records for a light of `kelvin` (6504 = D65, others Planckian).
  static std::array<double, 3> neutralFor(double kelvin);
  // The patch whose chart cell holds stored pixel (x, y) of a width × height chart, or nothing on
  // the ramp and on the borders between patches.
  static std::optional<int> patchAt(int x, int y, int width, int height);
  // A perfect white under the chart's light reads this fraction of the range: a developer that maps
  // the neutral at full scale to white gives the scene back times this.
  static constexpr double exposure = 0.85;

  Layout layout = Layout::cfaRGGB;
  int width = 600;
  int height = 400;
  double kelvin = 6504;
  int orientation = 1;  // the tag only: the stored pixels are always the chart (6 shows it 400 × 600)
  double baselineExposure = 0;  // written as the DNG tag when not 0
  std::uint16_t whiteLevel = 16383;
  std::uint16_t blackLevel = 512;
  // A BlackLevel of its own for each photosite of a repeating rows × columns block (BlackLevelRepeatDim),
  // row-major, in place of `blackLevel`; empty for one black.
  int blackRepeatRows = 0;
  int blackRepeatCols = 0;
  std::vector<std::uint16_t> blackPattern;
  // Patches whose scene value (linear sRGB, 1 = white) replaces the chart's: values past the sensor's
  // range clip at the white level, as a window blown out would.
  std::map<int, std::array<double, 3>> patchOverrides;
  // A scene of the test's own (linear sRGB at pixel x, y of the chart) in place of the chart's patches
  // and ramp: a drawn object whose edges a test knows.
  std::function<std::array<double, 3>(int x, int y)> scene;
  // The colour filter as written (CFARepeatPatternDim and CFAPattern, rows × columns entries); a broken
  // one is kept as given.
  std::array<std::uint16_t, 2> cfaRepeat{2, 2};
  std::vector<std::uint8_t> cfaPattern{0, 1, 1, 2};
  // Written in square tiles of this side instead of one strip (0: one strip).
  int tileSide = 0;
  // A border of this many masked pixels on every side around the chart, named by ActiveArea.
  int activeMargin = 0;
  // DefaultCropOrigin x, y and DefaultCropSize width, height, in pixels of the chart (the active area).
  std::optional<std::array<int, 4>> defaultCrop;

  // The black the chart writes at stored photosite (x, y) of the active area.
  std::uint16_t blackAt(int x, int y) const;
  // The scene value (linear sRGB) at pixel (x, y) of the chart, overrides included.
  std::array<double, 3> sceneAt(int x, int y) const;
};

// Writes the chart; false when libtiff fails.
bool writeRawChart(const std::filesystem::path& path, const RawChart& chart);
// Appends `jpeg` (width × height pixels) to a chart file as its embedded preview: a directory of its
// own (NewSubFileType 1, JPEG) at the end of the file's chain of directories, as cameras add one.
bool appendJpegPreview(const std::filesystem::path& path, const std::vector<std::uint8_t>& jpeg,
                       std::uint32_t width, std::uint32_t height);
// The first `keep` bytes of a chart file: a truncated RAW.
bool truncateFile(const std::filesystem::path& path, std::uintmax_t keep);
// A CFA DNG whose header claims `side` × `side` pixels over a few bytes of data.
bool writeOversizedDng(const std::filesystem::path& path, std::uint32_t side);

}  // namespace kelmora::testing
