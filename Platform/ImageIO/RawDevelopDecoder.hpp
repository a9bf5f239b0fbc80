#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/ImageIO/FloatPixels.hpp"
#include "Platform/ImageIO/ImageIOError.hpp"
#include "Shared/Develop/ShootingColorTemperature.hpp"

namespace kelmora {

// Linear light decoded from a RAW file: extended linear sRGB (D65), three floats per pixel, rows
// packed, turned upright.
struct RawLinearImage {
  int width = 0;
  int height = 0;
  FloatPixels rgb;
};

// One RAW file opened through LibRaw and unpacked once, so that several sizes and white balances can
// be developed from it without parsing it again. LibRaw's parameters are fixed for every file (no auto
// brightness, no maximum adjustment, the camera's matrix), so a series of photos never flickers.
//
// Both decodes read each photosite the same way: its black from the file's black levels (the per-site
// pattern of any repeat included), its range up to the white level, the white balance, and one
// highlight rule — a pixel made from any photosite at the white level is neutral white, as bright as
// its brightest channel and never darker than white, while unclipped values above white are kept.
// Both cut the picture to a DNG's default crop. docs/develop-chain.md gives the arithmetic.
//
// Refused before anything is developed: files LibRaw would read wrong (a DNG whose uncompressed
// sensor image lies in tiles, a colour filter that is neither a 2 × 2 Bayer cell nor X-Trans, a
// sensor of other than three colours) and sizes past the pixel cap (from the DNG's own header where
// LibRaw cannot hold its size). LibRaw's messages go to our log. Not thread-safe: one render uses an
// opened file at a time.
class RawDevelopDecoder {
 public:
  struct Options {
    // The long edge asked for; the decode bins the sensor 2 × 2 (half size) and never enlarges.
    int maxPixel = 0;
    // Absent: the file's as-shot neutral.
    std::optional<ShootingColorTemperature::TemperatureTint> neutral;
    // Linear values are multiplied by this (the file's BaselineExposure, say), folded into the colour
    // matrix rather than run as a pass of its own.
    double gain = 1;
    // Runs body(begin, end) over consecutive bands covering [0, count), on any threads, and answers
    // false when it stopped early (cancelled); the bands write disjoint pixels. Empty: the caller's
    // thread alone, asking `cancel` between bands.
    std::function<bool(int count, const std::function<void(int begin, int end)>& body)> parallelRows;
  };
  using CancelCheck = std::function<bool()>;

  // Where the stored pixels of a decode land once turned upright from the RAW's flip (6 turns
  // clockwise, 5 anticlockwise, 3 half a turn).
  struct Placement {
    int storedWidth = 0;
    int storedHeight = 0;
    int flip = 0;
    bool turned() const { return flip == 5 || flip == 6; }
    int uprightWidth() const { return turned() ? storedHeight : storedWidth; }
    int uprightHeight() const { return turned() ? storedWidth : storedHeight; }
    // The upright pixel index of stored pixel (0, y), and how far each step in x moves it.
    std::ptrdiff_t rowStart(int y) const;
    std::ptrdiff_t step() const;
  };

  // Takes a native decode's rows as they are made, so that no float image of the whole sensor needs
  // to exist when the caller wants another form (a bitmap, 16-bit samples).
  class RowSink {
   public:
    virtual ~RowSink() = default;
    // Once, before any row; false (the output could not be made) stops the decode.
    virtual bool begin(const Placement& placement) = 0;
    // Stored row `y`: `placement.storedWidth` linear pixels, three floats each. Called once per row,
    // on any thread, several rows at a time; `rgb` is valid during the call only.
    virtual void row(int y, const float* rgb) = 0;
  };

  // unsupported for a file LibRaw does not read, reads wrong (above) or without a colour matrix,
  // tooLarge past `maxSourcePixels`, io when it cannot be read, decodeFailed when unpacking fails (a
  // truncated file).
  static std::expected<std::unique_ptr<RawDevelopDecoder>, ImageIOError> open(
      const std::filesystem::path& path, std::uint64_t maxSourcePixels);
  ~RawDevelopDecoder();

  // Upright native size, the default crop applied.
  int nativeWidth() const;
  int nativeHeight() const;
  // The file's as-shot white, clamped to the sliders' range; nothing when the file has no usable one.
  std::optional<ShootingColorTemperature::TemperatureTint> asShotNeutral() const;
  const ShootingColorTemperature::CameraProfile& profile() const { return profile_; }
  // The DNG's BaselineExposure in EV (how far the maker wants its linear values raised to look right),
  // within −5…5; 0 when the file has none.
  double baselineExposure() const;

  // Half-size (2 × 2 binned) linear image with the white balance applied, upright. decodeFailed
  // when cancelled between rows or when the pixels cannot be read.
  std::expected<RawLinearImage, ImageIOError> decodeHalfSize(const Options& options,
                                                             const CancelCheck& cancel = {});
  // Native-size linear image (LibRaw's AHD demosaic, our scaling and matrix), upright; agrees with the
  // half-size decode. decodeFailed when cancelled or when LibRaw cannot process the file.
  std::expected<RawLinearImage, ImageIOError> decodeNative(const Options& options,
                                                           const CancelCheck& cancel = {});
  // The same decode into `sink`. LibRaw's demosaiced buffer is handed back to the system row by row as
  // the rows go out, so it and the sink's output are never both resident in full.
  std::expected<void, ImageIOError> decodeNative(const Options& options, RowSink& sink,
                                                 const CancelCheck& cancel = {});

 private:
  struct Transform {
    std::array<double, 9> toSRGB;         // camera values (0…1 of the range) → linear sRGB
    std::array<double, 3> cameraNeutral;  // the white balanced for, peak 1
  };
  std::expected<Transform, ImageIOError> transformFor(const Options& options) const;
  struct State;
  explicit RawDevelopDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  ShootingColorTemperature::CameraProfile profile_;
  std::array<double, 3> asShotCameraNeutral_{1, 1, 1};
};

}  // namespace kelmora
