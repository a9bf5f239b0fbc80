#include "Platform/ImageIO/RawDevelopDecoder.hpp"

#include <libraw/libraw.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <numeric>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/ImageIO/DngHeader.hpp"
#include "Platform/ImageIO/RawDevelopLibRaw.hpp"
#include "Platform/ImageIO/RawSensorSites.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"

namespace kelmora {
namespace {

namespace CT = ShootingColorTemperature;
using Mat = std::array<double, 9>;
using Vec = std::array<double, 3>;

// LibRaw would otherwise allocate what a hostile header asks for.
constexpr unsigned maxRawMemoryMb = 2048;
constexpr int bandRows = 128;

const Logger& rawDecodeLog() {
  static const Logger log("app.kelmora", "imageio.raw");
  return log;
}

Vec apply3(const Mat& m, const Vec& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

Mat multiply(const Mat& a, const Mat& b) {
  Mat out{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int k = 0; k < 3; ++k)
        sum += a[static_cast<std::size_t>(r * 3 + k)] * b[static_cast<std::size_t>(k * 3 + c)];
      out[static_cast<std::size_t>(r * 3 + c)] = sum;
    }
  }
  return out;
}

std::optional<Mat> inverse(const Mat& m) {
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
  const double k = 1.0 / det;
  return Mat{
      (m[4] * m[8] - m[5] * m[7]) * k, (m[2] * m[7] - m[1] * m[8]) * k, (m[1] * m[5] - m[2] * m[4]) * k,
      (m[5] * m[6] - m[3] * m[8]) * k, (m[0] * m[8] - m[2] * m[6]) * k, (m[2] * m[3] - m[0] * m[5]) * k,
      (m[3] * m[7] - m[4] * m[6]) * k, (m[1] * m[6] - m[0] * m[7]) * k, (m[0] * m[4] - m[1] * m[3]) * k};
}

constexpr Mat xyzToSRGB = {3.2404542, -1.5371385, -0.4985314, -0.9692660, 1.8760108,
                           0.0415560, 0.0556434,  -0.2040259, 1.0572252};
constexpr Mat bradford = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
constexpr Vec d65 = {0.95047, 1.0, 1.08883};

// Bradford adaptation from one white to another.
Mat adaptation(const Vec& from, const Vec& to) {
  const Vec a = apply3(bradford, from);
  const Vec b = apply3(bradford, to);
  const Mat scale = {b[0] / a[0], 0, 0, 0, b[1] / a[1], 0, 0, 0, b[2] / a[2]};
  return multiply(*inverse(bradford), multiply(scale, bradford));
}

// EXIF LightSource codes of the DNG calibration illuminants, as correlated colour temperatures.
double illuminantKelvin(unsigned code) {
  switch (code) {
    case 17:
      return 2856;  // standard A
    case 18:
      return 4874;  // standard B
    case 19:
      return 6774;  // standard C
    case 20:
      return 5503;  // D55
    case 21:
      return 6504;  // D65
    case 22:
      return 7504;  // D75
    case 23:
      return 5003;  // D50
    case 24:
      return 3200;  // ISO studio tungsten
    case 3:
      return 2856;  // tungsten
    case 1:
      return 5500;  // daylight
    default:
      return 6504;
  }
}

bool hasMatrix(const float m[4][3]) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (m[r][c] != 0) return true;
    }
  }
  return false;
}

Mat matrixOf(const float m[4][3]) {
  Mat out{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[static_cast<std::size_t>(r * 3 + c)] = m[r][c];
  }
  return out;
}

bool exceedsPixels(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels) {
  return width == 0 || height == 0 || width > maxPixels / height;
}

// What a DNG's own header rules out before LibRaw sees the file: a sensor past the pixel cap (LibRaw
// keeps sizes in 16 bits and calls a larger one unsupported), an uncompressed sensor image in tiles
// (LibRaw 0.20 reads them as rows: a scrambled picture without an error) and a colour filter that is
// no Bayer cell or X-Trans (LibRaw fills a broken pattern in and develops a wrong picture).
std::optional<ImageIOError> dngRefusal(const DngHeader& header, std::uint64_t maxSourcePixels,
                                       const char*& reason) {
  const DngHeader::Image* raw = header.raw();
  if (!raw) return std::nullopt;
  if (exceedsPixels(raw->width, raw->height, maxSourcePixels)) {
    reason = "pixelCap";
    return ImageIOError::tooLarge;
  }
  if (raw->tiled && raw->compression == 1) {
    reason = "tiledUncompressed";
    return ImageIOError::unsupported;
  }
  if (raw->photometric == 32803) {
    const auto& dim = raw->cfaRepeatPatternDim;
    const bool planesRGB =
        raw->cfaPlaneColor.empty() || raw->cfaPlaneColor == std::vector<std::uint8_t>{0, 1, 2};
    if (dim.size() != 2 || !planesRGB || !isKnownColourFilter(dim[0], dim[1], raw->cfaPattern)) {
      reason = "colourFilter";
      return ImageIOError::unsupported;
    }
  }
  return std::nullopt;
}

ImageIOError refused(const std::filesystem::path& path, ImageIOError error, const char* reason) {
  rawDecodeLog().info("RAW refused before developing",
                      {logPrivate("file", path.filename().string()), logPublic("reason", reason),
                       logPublic("error", imageIOErrorName(error))});
  return error;
}

// Runs body over bands of rows, on the caller's runner or here with a cancel check per band.
bool eachBand(const RawDevelopDecoder::Options& options, const RawDevelopDecoder::CancelCheck& cancel,
              int count, const std::function<void(int, int)>& body) {
  if (options.parallelRows) return options.parallelRows(count, body);
  for (int begin = 0; begin < count; begin += bandRows) {
    if (cancel && cancel()) return false;
    body(begin, std::min(count, begin + bandRows));
  }
  return !(cancel && cancel());
}

struct FloatMatrix {
  float m[9];
  explicit FloatMatrix(const Mat& source, double gain) {
    for (std::size_t i = 0; i < 9; ++i) m[i] = static_cast<float>(source[i] * gain);
  }
  void apply(float r, float g, float b, float* out) const {
    out[0] = m[0] * r + m[1] * g + m[2] * b;
    out[1] = m[3] * r + m[4] * g + m[5] * b;
    out[2] = m[6] * r + m[7] * g + m[8] * b;
  }
};

// The highlight rule both decodes share: a pixel made from any photosite at the white level is
// neutral, at the level of its brightest white-balanced channel and never below white. Its
// white-balanced channels are its camera values over the neutral; the neutral at full scale is white.
struct NeutralHighlight {
  float inverseNeutral[3];
  float gain;
  NeutralHighlight(const Vec& neutral, double gain, double unit = 1.0)
      : inverseNeutral{static_cast<float>(1.0 / (neutral[0] * unit)),
                       static_cast<float>(1.0 / (neutral[1] * unit)),
                       static_cast<float>(1.0 / (neutral[2] * unit))},
        gain(static_cast<float>(gain)) {}
  void apply(float r, float g, float b, float* out) const {
    const float level =
        std::max({1.0f, r * inverseNeutral[0], g * inverseNeutral[1], b * inverseNeutral[2]}) * gain;
    out[0] = out[1] = out[2] = level;
  }
};

// One 2 × 2 cell of the binned decode: each site's black and range, and its share of each channel
// (1 / the number of the cell's sites of that channel; 0 for the others).
struct BinnedCell {
  float black[4];
  float scale[4];
  float weight[3][4];
};

// The cells of one period of the layout, starting at the crop's origin: `rows` × `cols` of them.
struct BinnedCells {
  int rows = 1;
  int cols = 1;
  std::vector<BinnedCell> cells;
};

BinnedCells binnedCells(const RawSensorSites& sites, const DngCropRect& crop) {
  BinnedCells out;
  out.rows = sites.periodRows() / std::gcd(sites.periodRows(), 2);
  out.cols = sites.periodCols() / std::gcd(sites.periodCols(), 2);
  out.cells.resize(static_cast<std::size_t>(out.rows) * out.cols);
  for (int cy = 0; cy < out.rows; ++cy) {
    for (int cx = 0; cx < out.cols; ++cx) {
      BinnedCell& cell = out.cells[static_cast<std::size_t>(cy * out.cols + cx)];
      int count[3] = {0, 0, 0};
      std::uint8_t channel[4];
      for (int i = 0; i < 4; ++i) {
        const auto& site = sites.at(crop.y + cy * 2 + i / 2, crop.x + cx * 2 + i % 2);
        cell.black[i] = site.black;
        cell.scale[i] = site.scale;
        channel[i] = site.channel;
        ++count[site.channel];
      }
      for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 4; ++i)
          cell.weight[c][i] = channel[i] == c ? 1.0f / static_cast<float>(count[c]) : 0;
      }
    }
  }
  return out;
}

// A native decode kept as one float image.
class FloatImageSink final : public RawDevelopDecoder::RowSink {
 public:
  bool begin(const RawDevelopDecoder::Placement& placement) override {
    placement_ = placement;
    image.width = placement.uprightWidth();
    image.height = placement.uprightHeight();
    try {
      image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  void row(int y, const float* rgb) override {
    float* d = image.rgb.data() + placement_.rowStart(y) * 3;
    const std::ptrdiff_t step = placement_.step() * 3;
    for (int x = 0; x < placement_.storedWidth; ++x, d += step, rgb += 3) {
      d[0] = rgb[0];
      d[1] = rgb[1];
      d[2] = rgb[2];
    }
  }
  RawLinearImage image;

 private:
  RawDevelopDecoder::Placement placement_;
};

// One half-size decode: each output pixel made from one 2 × 2 cell of photosites, by the layout of the
// sensor. It reads the unpacked file's own values within the crop and writes `height` rows of `width`
// pixels, upright, into `out`.
struct HalfSizePass {
  const libraw_rawdata_t& rawdata;
  const libraw_image_sizes_t& sizes;
  const RawSensorSites& sites;
  DngCropRect crop;
  const FloatMatrix& toSRGB;
  const NeutralHighlight& highlight;
  std::uint16_t white;
  int width;
  int height;
  RawDevelopDecoder::Placement placement;
  float* out;
  std::ptrdiff_t step;

  bool xtrans(const RawDevelopDecoder::Options& options, const RawDevelopDecoder::CancelCheck& cancel) const;
  bool bayer(const RawDevelopDecoder::Options& options, const RawDevelopDecoder::CancelCheck& cancel) const;
  // Three or four colour values at every site, as LibRaw keeps them for a linear file.
  bool colourSites(const RawDevelopDecoder::Options& options,
                   const RawDevelopDecoder::CancelCheck& cancel) const;
};

bool HalfSizePass::xtrans(const RawDevelopDecoder::Options& options,
                          const RawDevelopDecoder::CancelCheck& cancel) const {
  // An X-Trans 2 × 2 cell may hold no red or no blue site; the 4 × 4 block around it (the cell and one
  // site on every side) holds at least three of each. Each channel is its sites' mean there: the
  // sites the demosaic makes the cell's four pixels from.
  const std::size_t pitch = sizes.raw_pitch / 2;
  const int visibleWidth = sizes.width, visibleHeight = sizes.height;
  return eachBand(options, cancel, height, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      float* d = out + placement.rowStart(y) * 3;
      const RawSensorSites::Site* phases[4];
      const std::uint16_t* lines[4];
      for (int dy = 0; dy < 4; ++dy) {
        const int row = std::clamp(crop.y + y * 2 - 1 + dy, 0, visibleHeight - 1);
        phases[dy] = sites.periodRow(row);
        lines[dy] =
            rawdata.raw_image + static_cast<std::size_t>(row + sizes.top_margin) * pitch + sizes.left_margin;
      }
      for (int x = 0; x < width; ++x, d += step) {
        float sum[3] = {0, 0, 0};
        int count[3] = {0, 0, 0};
        bool clipped = false;
        for (int dx = 0; dx < 4; ++dx) {
          const int col = std::clamp(crop.x + x * 2 - 1 + dx, 0, visibleWidth - 1);
          const int phase = col % sites.periodCols();
          for (int dy = 0; dy < 4; ++dy) {
            const auto& site = phases[dy][phase];
            const std::uint16_t value = lines[dy][col];
            clipped = clipped || value >= white;
            sum[site.channel] += (static_cast<float>(value) - site.black) * site.scale;
            ++count[site.channel];
          }
        }
        float rgb[3];
        for (int ch = 0; ch < 3; ++ch)
          rgb[ch] = count[ch] > 0 ? sum[ch] / static_cast<float>(count[ch]) : 0.0f;
        if (clipped) {
          highlight.apply(rgb[0], rgb[1], rgb[2], d);
        } else {
          toSRGB.apply(rgb[0], rgb[1], rgb[2], d);
        }
      }
    }
  });
}

bool HalfSizePass::bayer(const RawDevelopDecoder::Options& options,
                         const RawDevelopDecoder::CancelCheck& cancel) const {
  const std::size_t pitch = sizes.raw_pitch / 2;
  const BinnedCells layout = binnedCells(sites, crop);
  return eachBand(options, cancel, height, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      float* d = out + placement.rowStart(y) * 3;
      const BinnedCell* cells =
          layout.cells.data() + static_cast<std::size_t>((y % layout.rows) * layout.cols);
      const std::uint16_t* top = rawdata.raw_image +
                                 static_cast<std::size_t>(crop.y + y * 2 + sizes.top_margin) * pitch +
                                 sizes.left_margin + crop.x;
      const std::uint16_t* bottom = top + pitch;
      for (int x = 0, k = 0; x < width; ++x, d += step) {
        const BinnedCell& cell = cells[k];
        if (++k == layout.cols) k = 0;
        const std::uint16_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], e = bottom[2 * x + 1];
        const float s[4] = {(static_cast<float>(a) - cell.black[0]) * cell.scale[0],
                            (static_cast<float>(b) - cell.black[1]) * cell.scale[1],
                            (static_cast<float>(c) - cell.black[2]) * cell.scale[2],
                            (static_cast<float>(e) - cell.black[3]) * cell.scale[3]};
        float rgb[3];
        for (int ch = 0; ch < 3; ++ch) {
          const float* w = cell.weight[ch];
          rgb[ch] = w[0] * s[0] + w[1] * s[1] + w[2] * s[2] + w[3] * s[3];
        }
        if (std::max({a, b, c, e}) >= white) {
          highlight.apply(rgb[0], rgb[1], rgb[2], d);
        } else {
          toSRGB.apply(rgb[0], rgb[1], rgb[2], d);
        }
      }
    }
  });
}

bool HalfSizePass::colourSites(const RawDevelopDecoder::Options& options,
                               const RawDevelopDecoder::CancelCheck& cancel) const {
  const std::size_t stride = rawdata.color3_image ? 3 : 4;
  const std::uint16_t* base =
      rawdata.color3_image ? &rawdata.color3_image[0][0] : &rawdata.color4_image[0][0];
  const std::size_t rowSamples = sizes.raw_pitch / 2;
  return eachBand(options, cancel, height, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      float* d = out + placement.rowStart(y) * 3;
      for (int x = 0; x < width; ++x, d += step) {
        float sum[3] = {0, 0, 0};
        bool clipped = false;
        for (int dy = 0; dy < 2; ++dy) {
          const int row = crop.y + y * 2 + dy;
          for (int dx = 0; dx < 2; ++dx) {
            const int col = crop.x + x * 2 + dx;
            const std::uint16_t* p = base + static_cast<std::size_t>(row + sizes.top_margin) * rowSamples +
                                     static_cast<std::size_t>(col + sizes.left_margin) * stride;
            for (int ch = 0; ch < 3; ++ch) {
              const auto& site = sites.at(row, col, ch);
              clipped = clipped || p[ch] >= white;
              sum[ch] += (static_cast<float>(p[ch]) - site.black) * site.scale;
            }
          }
        }
        if (clipped) {
          highlight.apply(sum[0] / 4, sum[1] / 4, sum[2] / 4, d);
        } else {
          toSRGB.apply(sum[0] / 4, sum[1] / 4, sum[2] / 4, d);
        }
      }
    }
  });
}

// LibRaw demosaics (AHD) what our scaling gives it and leaves the camera's colours alone.
void leaveScalingToUs(libraw_output_params_t& params, const Vec& neutral) {
  // Set so that LibRaw computes no white balance of its own; its scaling is replaced by ours.
  for (int c = 0; c < 3; ++c)
    params.user_mul[c] = static_cast<float>(1.0 / neutral[static_cast<std::size_t>(c)]);
  params.user_mul[3] = params.user_mul[1];
  params.output_color = 0;
  params.half_size = 0;
  params.user_qual = 3;
  params.use_auto_wb = 0;
  params.use_camera_wb = 0;
}

// The samples back to camera values: × neutral / (65535 × smallest), folded into the matrix.
Mat fromScaledSamples(Mat toSRGB, const Vec& neutral, double smallest) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c)
      toSRGB[static_cast<std::size_t>(r * 3 + c)] *=
          neutral[static_cast<std::size_t>(c)] / (65535.0 * smallest);
  }
  return toSRGB;
}

}  // namespace

std::ptrdiff_t RawDevelopDecoder::Placement::rowStart(int y) const {
  const std::ptrdiff_t w = storedWidth, h = storedHeight;
  switch (flip) {
    case 3:
      return (h - 1 - y) * w + (w - 1);
    case 6:
      return h - 1 - y;
    case 5:
      return (w - 1) * h + y;
    default:
      return std::ptrdiff_t{y} * w;
  }
}

std::ptrdiff_t RawDevelopDecoder::Placement::step() const {
  switch (flip) {
    case 3:
      return -1;
    case 6:
      return storedHeight;
    case 5:
      return -std::ptrdiff_t{storedHeight};
    default:
      return 1;
  }
}

struct RawDevelopDecoder::State {
  RawDevelopLibRaw raw;
  std::optional<RawSensorSites> sites;
  // The part of the visible sensor area the picture shows (a DNG's default crop, else all of it).
  DngCropRect crop;
};

RawDevelopDecoder::RawDevelopDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
RawDevelopDecoder::~RawDevelopDecoder() = default;

std::expected<std::unique_ptr<RawDevelopDecoder>, ImageIOError> RawDevelopDecoder::open(
    const std::filesystem::path& path, std::uint64_t maxSourcePixels) {
  std::optional<DngHeader> dng;
  if (auto header = readDngHeader(path)) {
    dng = std::move(*header);
    const char* reason = "";
    if (const auto refusal = dngRefusal(*dng, maxSourcePixels, reason)) {
      return std::unexpected(refused(path, *refusal, reason));
    }
  } else if (header.error() == ImageIOError::io) {
    return std::unexpected(ImageIOError::io);
  }
  auto state = std::make_unique<State>();
  LibRaw& raw = state->raw;
  raw.imgdata.params.adjust_maximum_thr = 0;
  raw.imgdata.params.no_auto_bright = 1;
  raw.imgdata.params.use_camera_matrix = 1;
  raw.imgdata.params.highlight = 0;
  raw.imgdata.params.max_raw_memory_mb = maxRawMemoryMb;
  const int opened = raw.open_file(path.c_str());
  if (opened == LIBRAW_IO_ERROR) return std::unexpected(ImageIOError::io);
  if (opened == LIBRAW_TOO_BIG) return std::unexpected(refused(path, ImageIOError::tooLarge, "pixelCap"));
  if (opened != LIBRAW_SUCCESS) return std::unexpected(ImageIOError::unsupported);
  const auto& sizes = raw.imgdata.sizes;
  if (sizes.width < 2 || sizes.height < 2 ||
      exceedsPixels(sizes.raw_width, sizes.raw_height, maxSourcePixels)) {
    return std::unexpected(refused(path, ImageIOError::tooLarge, "pixelCap"));
  }
  if (raw.unpack() != LIBRAW_SUCCESS) return std::unexpected(ImageIOError::decodeFailed);
  state->sites = RawSensorSites::make(raw);
  if (!state->sites) return std::unexpected(refused(path, ImageIOError::unsupported, "sensorLayout"));
  const auto& visible = raw.imgdata.rawdata.sizes;
  state->crop = DngCropRect{0, 0, visible.width, visible.height};
  if (dng && dng->raw()) {
    if (auto crop = dngDefaultCrop(*dng->raw(), visible.width, visible.height)) state->crop = *crop;
  }

  std::unique_ptr<RawDevelopDecoder> decoder(new RawDevelopDecoder(std::move(state)));
  const auto& color = decoder->state_->raw.imgdata.color;
  const auto& dngColor = color.dng_color;
  if (hasMatrix(dngColor[0].colormatrix)) {
    decoder->profile_.colorMatrix1 = matrixOf(dngColor[0].colormatrix);
    decoder->profile_.illuminant1Kelvin = illuminantKelvin(dngColor[0].illuminant);
    const bool second = hasMatrix(dngColor[1].colormatrix);
    decoder->profile_.colorMatrix2 =
        second ? matrixOf(dngColor[1].colormatrix) : decoder->profile_.colorMatrix1;
    decoder->profile_.illuminant2Kelvin =
        second ? illuminantKelvin(dngColor[1].illuminant) : decoder->profile_.illuminant1Kelvin;
  } else {
    Mat camXYZ{};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) camXYZ[static_cast<std::size_t>(r * 3 + c)] = color.cam_xyz[r][c];
    }
    if (!inverse(camXYZ)) return std::unexpected(ImageIOError::unsupported);
    decoder->profile_.colorMatrix1 = decoder->profile_.colorMatrix2 = camXYZ;
    decoder->profile_.illuminant1Kelvin = decoder->profile_.illuminant2Kelvin = 6504;
  }
  if (!inverse(decoder->profile_.colorMatrix1) || !inverse(decoder->profile_.colorMatrix2)) {
    return std::unexpected(ImageIOError::unsupported);
  }
  // LibRaw keeps the as-shot neutral as its reciprocal multipliers.
  Vec neutral{1, 1, 1};
  if (color.cam_mul[0] > 0 && color.cam_mul[1] > 0 && color.cam_mul[2] > 0) {
    neutral = {1.0 / color.cam_mul[0], 1.0 / color.cam_mul[1], 1.0 / color.cam_mul[2]};
    const double peak = std::max({neutral[0], neutral[1], neutral[2]});
    for (double& n : neutral) n /= peak;
  }
  decoder->asShotCameraNeutral_ = neutral;
  return decoder;
}

int RawDevelopDecoder::nativeWidth() const {
  const auto& crop = state_->crop;
  return Placement{crop.width, crop.height, state_->raw.imgdata.rawdata.sizes.flip}.uprightWidth();
}

int RawDevelopDecoder::nativeHeight() const {
  const auto& crop = state_->crop;
  return Placement{crop.width, crop.height, state_->raw.imgdata.rawdata.sizes.flip}.uprightHeight();
}

std::optional<CT::TemperatureTint> RawDevelopDecoder::asShotNeutral() const {
  auto found = CT::temperatureTint(profile_, asShotCameraNeutral_);
  if (!found || !std::isfinite(found->temperature) || !std::isfinite(found->tint) ||
      found->temperature <= 0) {
    return std::nullopt;
  }
  found->temperature = std::clamp(found->temperature, CT::minKelvin, CT::maxKelvin);
  found->tint = std::clamp(found->tint, CT::minTint, CT::maxTint);
  return found;
}

double RawDevelopDecoder::baselineExposure() const {
  // LibRaw leaves a sentinel far below any real value (−999) when the file has no such tag.
  const double value = state_->raw.imgdata.color.dng_levels.baseline_exposure;
  return value > -100 && value < 100 ? std::clamp(value, -5.0, 5.0) : 0.0;
}

std::expected<RawDevelopDecoder::Transform, ImageIOError> RawDevelopDecoder::transformFor(
    const Options& options) const {
  // The white to balance for, as a camera neutral and as the temperature its matrix is mixed for.
  Vec neutral = asShotCameraNeutral_;
  double kelvin = 6504;
  if (options.neutral) {
    kelvin = std::clamp(options.neutral->temperature, CT::minKelvin, CT::maxKelvin);
    const double tint = std::clamp(options.neutral->tint, CT::minTint, CT::maxTint);
    const auto manual = CT::cameraNeutral(profile_, kelvin, tint);
    if (!manual) return std::unexpected(ImageIOError::decodeFailed);
    neutral = *manual;
  } else if (const auto shot = CT::temperatureTint(profile_, neutral)) {
    kelvin = shot->temperature;
  }
  if (!(std::min({neutral[0], neutral[1], neutral[2]}) > 0))
    return std::unexpected(ImageIOError::decodeFailed);
  const auto cameraToXYZ = inverse(CT::colorMatrixFor(profile_, kelvin));
  if (!cameraToXYZ) return std::unexpected(ImageIOError::decodeFailed);
  Vec white = apply3(*cameraToXYZ, neutral);
  if (!(white[1] > 0)) return std::unexpected(ImageIOError::decodeFailed);
  // The neutral at full scale becomes white (Y = 1), adapted to D65 for the sRGB primaries.
  const double whiteY = white[1];
  for (double& w : white) w /= whiteY;
  Mat toSRGB = multiply(xyzToSRGB, multiply(adaptation(white, d65), *cameraToXYZ));
  const double scaleToWhite = 1.0 / apply3(*cameraToXYZ, neutral)[1];
  for (double& v : toSRGB) v *= scaleToWhite;
  return Transform{toSRGB, neutral};
}

std::expected<RawLinearImage, ImageIOError> RawDevelopDecoder::decodeHalfSize(const Options& options,
                                                                              const CancelCheck& cancel) {
  LibRaw& raw = state_->raw;
  // The unpacked file's own values: a native decode changes the working copies LibRaw keeps.
  const auto& rawdata = raw.imgdata.rawdata;
  const auto& sizes = rawdata.sizes;
  const RawSensorSites& sites = *state_->sites;
  const DngCropRect crop = state_->crop;
  const auto transform = transformFor(options);
  if (!transform) return std::unexpected(transform.error());
  const FloatMatrix toSRGB(transform->toSRGB, options.gain);
  const NeutralHighlight highlight(transform->cameraNeutral, options.gain);
  const std::uint16_t white = sites.white();

  const int width = crop.width / 2;
  const int height = crop.height / 2;
  const Placement placement{width, height, sizes.flip};
  RawLinearImage image;
  image.width = placement.uprightWidth();
  image.height = placement.uprightHeight();
  image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  float* const out = image.rgb.data();
  const std::ptrdiff_t step = placement.step() * 3;
  const HalfSizePass pass{rawdata, sizes, sites,  crop,      toSRGB, highlight,
                          white,   width, height, placement, out,    step};
  bool done = false;
  if (sites.layout() == RawSensorSites::Layout::xtrans) {
    done = pass.xtrans(options, cancel);
  } else if (sites.layout() == RawSensorSites::Layout::bayer) {
    done = pass.bayer(options, cancel);
  } else {
    done = pass.colourSites(options, cancel);
  }
  if (!done) return std::unexpected(ImageIOError::decodeFailed);
  return image;
}

std::expected<RawLinearImage, ImageIOError> RawDevelopDecoder::decodeNative(const Options& options,
                                                                            const CancelCheck& cancel) {
  FloatImageSink sink;
  if (auto done = decodeNative(options, sink, cancel); !done) return std::unexpected(done.error());
  return std::move(sink.image);
}

std::expected<void, ImageIOError> RawDevelopDecoder::decodeNative(const Options& options, RowSink& sink,
                                                                  const CancelCheck& cancel) {
  RawDevelopLibRaw& raw = state_->raw;
  const RawSensorSites& sites = *state_->sites;
  const DngCropRect crop = state_->crop;
  const auto transform = transformFor(options);
  if (!transform) return std::unexpected(transform.error());
  if (cancel && cancel()) return std::unexpected(ImageIOError::decodeFailed);
  // Our matrix takes LibRaw's demosaiced camera colours to sRGB exactly as the binned decode does, so
  // both sizes agree.
  const Vec& neutral = transform->cameraNeutral;
  leaveScalingToUs(raw.imgdata.params, neutral);
  // Each site's 0…1 value, balanced (over the neutral), is stored as value × the smallest neutral
  // channel × 65535: the channel the balance raises most reaches 65535 at its sensor's white, the
  // others stay below, so nothing unclipped is cut.
  const double smallest = std::min({neutral[0], neutral[1], neutral[2]});
  RawClipMask clip;
  RawDevelopLibRaw::Scaling scaling;
  scaling.sites = &sites;
  for (std::size_t c = 0; c < 3; ++c) scaling.factor[c] = static_cast<float>(65535.0 * smallest / neutral[c]);
  scaling.clip = &clip;
  scaling.parallelRows = &options.parallelRows;
  // Restores LibRaw's working copies from the unpacked file and frees the demosaiced buffer on every
  // way out, so the next decode (of either size) starts from the file again.
  struct Restore {
    RawDevelopLibRaw& raw;
    ~Restore() {
      raw.scaling = nullptr;
      raw.free_image();
      raw.raw2image_start();
    }
  } restore{raw};
  raw.scaling = &scaling;
  // LibRaw's demosaic runs as an OpenMP team, which libgomp sizes by the processors the process had when
  // it loaded. The team takes what the process may use now (affinity, cgroup quota), as our own pools
  // do; the setting belongs to the calling thread, so each decode makes it.
  omp_set_num_threads(static_cast<int>(ProcessInfo::activeProcessorCount()));
  if (raw.dcraw_process() != LIBRAW_SUCCESS || !raw.imgdata.image) {
    return std::unexpected(ImageIOError::decodeFailed);
  }
  const int width = raw.imgdata.sizes.iwidth;
  const int height = raw.imgdata.sizes.iheight;
  if (width != raw.imgdata.rawdata.sizes.width || height != raw.imgdata.rawdata.sizes.height ||
      clip.height != height) {
    return std::unexpected(ImageIOError::decodeFailed);
  }
  if (cancel && cancel()) return std::unexpected(ImageIOError::decodeFailed);
  const Placement placement{crop.width, crop.height, raw.imgdata.rawdata.sizes.flip};
  if (!sink.begin(placement)) return std::unexpected(ImageIOError::decodeFailed);

  const FloatMatrix toSRGB(fromScaledSamples(transform->toSRGB, neutral, smallest), options.gain);
  // A sample over 65535 × smallest is its channel balanced above white.
  const NeutralHighlight highlight(Vec{1, 1, 1}, options.gain, 65535.0 * smallest);
  // A demosaiced pixel is made from the sites around it; a linear pixel is its own.
  const bool demosaiced = sites.layout() != RawSensorSites::Layout::linear;
  auto* pixels = raw.imgdata.image;
  const bool done = eachBand(options, cancel, crop.height, [&](int begin, int end) {
    std::vector<float> row(static_cast<std::size_t>(crop.width) * 3);
    std::vector<std::uint64_t> near(clip.wordsPerRow);
    for (int y = begin; y < end; ++y) {
      const int sy = crop.y + y;
      const std::uint64_t* clipped = nullptr;
      if (clip.any) {
        if (demosaiced) {
          clip.nearRow(sy, near.data());
          clipped = near.data();
        } else {
          clipped = clip.words.data() + static_cast<std::size_t>(sy) * clip.wordsPerRow;
        }
      }
      const auto* p = pixels + static_cast<std::size_t>(sy) * width + crop.x;
      float* d = row.data();
      for (int x = 0; x < crop.width; ++x, ++p, d += 3) {
        const float r = (*p)[0], g = (*p)[1], b = (*p)[2];
        const int sx = crop.x + x;
        if (clipped && ((clipped[sx / 64] >> (sx % 64)) & 1U)) {
          highlight.apply(r, g, b, d);
        } else {
          toSRGB.apply(r, g, b, d);
        }
      }
      sink.row(y, row.data());
    }
    // These rows are read; their share of LibRaw's buffer need not stay resident.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(*pixels);
    FileSystem::releasePages(pixels + static_cast<std::size_t>(crop.y + begin) * width,
                             rowBytes * static_cast<std::size_t>(end - begin));
  });
  if (!done) return std::unexpected(ImageIOError::decodeFailed);
  return {};
}

}  // namespace kelmora
