#include "Platform/ImageIO/RawDevelopDecoder.hpp"

#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kelmora {
namespace {

namespace CT = ShootingColorTemperature;
using Mat = std::array<double, 9>;
using Vec = std::array<double, 3>;

// LibRaw would otherwise allocate what a hostile header asks for.
constexpr unsigned maxRawMemoryMb = 2048;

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

}  // namespace

// LibRaw with two of its hot loops (the ones it offers for overriding) replaced while we develop the
// native size: the colour scaling runs on the caller's parallel-for, with LibRaw's arithmetic, and the
// conversion loop — which, as we ask for the camera's own colours, would only count a histogram that
// nothing here reads — is skipped. Everything else is LibRaw's own.
class RawDevelopLibRaw : public LibRaw {
 public:
  RawDevelopLibRaw() : LibRaw(LIBRAW_OPTIONS_NONE) {}
  // Set for the length of one native decode.
  const std::function<bool(int, const std::function<void(int, int)>&)>* parallelRows = nullptr;

 protected:
  void convert_to_rgb_loop(float out_cam[3][4]) override {
    if (libraw_internal_data.internal_output_params.raw_color) return;
    LibRaw::convert_to_rgb_loop(out_cam);
  }

  void scale_colors_loop(float scale_mul[4]) override {
    const auto& black = imgdata.color.cblack;
    if (!parallelRows || !*parallelRows || (black[4] && black[5])) {
      LibRaw::scale_colors_loop(scale_mul);
      return;
    }
    const bool subtract = black[0] || black[1] || black[2] || black[3];
    const std::size_t width = imgdata.sizes.iwidth;
    auto* image = imgdata.image;
    (*parallelRows)(imgdata.sizes.iheight, [&](int begin, int end) {
      for (std::size_t i = begin * width; i < static_cast<std::size_t>(end) * width; ++i) {
        for (int c = 0; c < 4; ++c) {
          int value = image[i][c];
          if (subtract) {
            if (!value) continue;
            value -= static_cast<int>(black[c]);
          }
          value = static_cast<int>(static_cast<float>(value) * scale_mul[c]);
          image[i][c] = static_cast<unsigned short>(std::clamp(value, 0, 65535));
        }
      }
    });
  }
};

struct RawDevelopDecoder::State {
  RawDevelopLibRaw raw;
};

RawDevelopDecoder::RawDevelopDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
RawDevelopDecoder::~RawDevelopDecoder() = default;

std::expected<std::unique_ptr<RawDevelopDecoder>, ImageIOError> RawDevelopDecoder::open(
    const std::filesystem::path& path, std::uint64_t maxSourcePixels) {
  auto state = std::make_unique<State>();
  LibRaw& raw = state->raw;
  raw.imgdata.params.adjust_maximum_thr = 0;
  raw.imgdata.params.no_auto_bright = 1;
  raw.imgdata.params.use_camera_matrix = 1;
  raw.imgdata.params.highlight = 0;
  raw.imgdata.params.max_raw_memory_mb = maxRawMemoryMb;
  const int opened = raw.open_file(path.c_str());
  if (opened == LIBRAW_IO_ERROR) return std::unexpected(ImageIOError::io);
  if (opened != LIBRAW_SUCCESS) return std::unexpected(ImageIOError::unsupported);
  const auto& sizes = raw.imgdata.sizes;
  const std::uint64_t rawPixels = std::uint64_t{sizes.raw_width} * sizes.raw_height;
  if (sizes.width < 2 || sizes.height < 2 || rawPixels == 0 || rawPixels > maxSourcePixels) {
    return std::unexpected(ImageIOError::tooLarge);
  }
  if (raw.unpack() != LIBRAW_SUCCESS) return std::unexpected(ImageIOError::decodeFailed);
  if (!raw.imgdata.rawdata.raw_image && !raw.imgdata.rawdata.color3_image &&
      !raw.imgdata.rawdata.color4_image) {
    return std::unexpected(ImageIOError::unsupported);
  }

  std::unique_ptr<RawDevelopDecoder> decoder(new RawDevelopDecoder(std::move(state)));
  const auto& color = decoder->state_->raw.imgdata.color;
  const auto& dng = color.dng_color;
  if (hasMatrix(dng[0].colormatrix)) {
    decoder->profile_.colorMatrix1 = matrixOf(dng[0].colormatrix);
    decoder->profile_.illuminant1Kelvin = illuminantKelvin(dng[0].illuminant);
    const bool second = hasMatrix(dng[1].colormatrix);
    decoder->profile_.colorMatrix2 = second ? matrixOf(dng[1].colormatrix) : decoder->profile_.colorMatrix1;
    decoder->profile_.illuminant2Kelvin =
        second ? illuminantKelvin(dng[1].illuminant) : decoder->profile_.illuminant1Kelvin;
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
  const auto& s = state_->raw.imgdata.sizes;
  return (s.flip == 5 || s.flip == 6) ? s.height : s.width;
}

int RawDevelopDecoder::nativeHeight() const {
  const auto& s = state_->raw.imgdata.sizes;
  return (s.flip == 5 || s.flip == 6) ? s.width : s.height;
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

namespace {

constexpr int bandRows = 128;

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

// Where stored pixel (x, y) of a width × height image lands once turned upright from the RAW's flip
// (6 turns clockwise, 5 anticlockwise, 3 half a turn): row y starts at `rowStart(y)` and each step in
// x moves `step` samples.
struct Upright {
  int width = 0, height = 0, flip = 0;
  bool turned() const { return flip == 5 || flip == 6; }
  int uprightWidth() const { return turned() ? height : width; }
  int uprightHeight() const { return turned() ? width : height; }
  std::ptrdiff_t rowStart(int y) const {
    const std::ptrdiff_t w = width, h = height;
    switch (flip) {
      case 3:
        return ((h - 1 - y) * w + (w - 1)) * 3;
      case 6:
        return (h - 1 - y) * 3;
      case 5:
        return ((w - 1) * h + y) * 3;
      default:
        return std::ptrdiff_t{y} * w * 3;
    }
  }
  std::ptrdiff_t step() const {
    switch (flip) {
      case 3:
        return -3;
      case 6:
        return std::ptrdiff_t{height} * 3;
      case 5:
        return -std::ptrdiff_t{height} * 3;
      default:
        return 3;
    }
  }
};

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

}  // namespace

std::expected<RawLinearImage, ImageIOError> RawDevelopDecoder::decodeHalfSize(const Options& options,
                                                                              const CancelCheck& cancel) {
  LibRaw& raw = state_->raw;
  // The unpacked file's own values: a native decode changes the working copies LibRaw keeps.
  const auto& sizes = raw.imgdata.rawdata.sizes;
  const auto& color = raw.imgdata.rawdata.color;
  const auto transform = transformFor(options);
  if (!transform) return std::unexpected(transform.error());
  const FloatMatrix toSRGB(transform->toSRGB, options.gain);

  const int width = sizes.width / 2;
  const int height = sizes.height / 2;
  const Upright upright{width, height, sizes.flip};
  RawLinearImage image;
  image.width = upright.uprightWidth();
  image.height = upright.uprightHeight();
  image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  float* const out = image.rgb.data();
  const float black = static_cast<float>(color.black);
  const float scale =
      static_cast<float>(1.0 / std::max(1.0, static_cast<double>(color.maximum) - color.black));
  const auto& rawdata = raw.imgdata.rawdata;
  const std::ptrdiff_t step = upright.step();
  bool done = false;
  if (rawdata.raw_image) {
    const std::size_t pitch = rawdata.sizes.raw_pitch / 2;
    // The colour of each sensor site repeats every 48 rows and columns (Bayer 2 × 8, X-Trans 6,
    // Leaf 16): look it up once instead of asking LibRaw per site, unless the layout does not repeat.
    constexpr int period = 48;
    std::vector<std::uint8_t> siteChannel(period * period);
    std::vector<float> siteBlack(period * period);
    for (int r = 0; r < period; ++r) {
      for (int c = 0; c < period; ++c) {
        const int site = raw.COLOR(r, c);
        siteChannel[static_cast<std::size_t>(r * period + c)] =
            static_cast<std::uint8_t>(site == 3 ? 1 : std::clamp(site, 0, 2));
        siteBlack[static_cast<std::size_t>(r * period + c)] =
            black + static_cast<float>(color.cblack[site & 3]);
      }
    }
    bool repeats = true;
    for (int r = 0; r < 2 * period && repeats; ++r) {
      for (int c = 0; c < 2 * period && repeats; ++c) {
        const int site = raw.COLOR(r, c);
        repeats = siteChannel[static_cast<std::size_t>((r % period) * period + c % period)] ==
                      (site == 3 ? 1 : std::clamp(site, 0, 2)) &&
                  siteBlack[static_cast<std::size_t>((r % period) * period + c % period)] ==
                      black + static_cast<float>(color.cblack[site & 3]);
      }
    }
    // A Bayer layout: every 2 × 2 cell alike, one red, two green and one blue site.
    bool bayer = repeats;
    for (int r = 0; r < period && bayer; ++r) {
      for (int c = 0; c < period && bayer; ++c) {
        const auto at = static_cast<std::size_t>(r * period + c),
                   cell = static_cast<std::size_t>((r % 2) * period + c % 2);
        bayer = siteChannel[at] == siteChannel[cell] && siteBlack[at] == siteBlack[cell];
      }
    }
    const std::size_t cellSite[4] = {0, 1, period, period + 1};
    if (bayer) {
      int counts[3] = {0, 0, 0};
      for (const std::size_t site : cellSite) ++counts[siteChannel[site]];
      bayer = counts[0] == 1 && counts[1] == 2 && counts[2] == 1;
    }
    if (bayer) {
      const std::size_t ch[4] = {siteChannel[cellSite[0]], siteChannel[cellSite[1]], siteChannel[cellSite[2]],
                                 siteChannel[cellSite[3]]};
      const float zero[4] = {siteBlack[cellSite[0]], siteBlack[cellSite[1]], siteBlack[cellSite[2]],
                             siteBlack[cellSite[3]]};
      // The same sums as the general loop below, in the same order (a green sum is its first site plus
      // its second, as 0 + a + b is), with the cell's layout fixed at compile time so the sums stay in
      // registers.
      const auto binned = [&]<int Red, int Blue>() {
        constexpr int firstGreen = (Red != 0 && Blue != 0) ? 0 : ((Red != 1 && Blue != 1) ? 1 : 2);
        constexpr int secondGreen = 6 - Red - Blue - firstGreen;
        return eachBand(options, cancel, height, [&](int begin, int end) {
          for (int y = begin; y < end; ++y) {
            float* d = out + upright.rowStart(y);
            const unsigned short* top = rawdata.raw_image +
                                        static_cast<std::size_t>(y * 2 + sizes.top_margin) * pitch +
                                        sizes.left_margin;
            const unsigned short* bottom = top + pitch;
            for (int x = 0; x < width; ++x, d += step) {
              const float site[4] = {static_cast<float>(top[2 * x]) - zero[0],
                                     static_cast<float>(top[2 * x + 1]) - zero[1],
                                     static_cast<float>(bottom[2 * x]) - zero[2],
                                     static_cast<float>(bottom[2 * x + 1]) - zero[3]};
              const float green = site[firstGreen] + site[secondGreen];
              toSRGB.apply(site[Red] / 1 * scale, green / 2 * scale, site[Blue] / 1 * scale, d);
            }
          }
        });
      };
      int red = 0, blue = 0;
      for (int i = 0; i < 4; ++i) {
        if (siteChannel[cellSite[i]] == 0) red = i;
        if (siteChannel[cellSite[i]] == 2) blue = i;
      }
      // The four Bayer layouts have red and blue on a diagonal of the cell; any other goes through the
      // same sums with the layout read per pixel.
      switch (red * 4 + blue) {
        case 0 * 4 + 3:
          done = binned.template operator()<0, 3>();
          break;
        case 3 * 4 + 0:
          done = binned.template operator()<3, 0>();
          break;
        case 1 * 4 + 2:
          done = binned.template operator()<1, 2>();
          break;
        case 2 * 4 + 1:
          done = binned.template operator()<2, 1>();
          break;
        default:
          done = eachBand(options, cancel, height, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
              float* d = out + upright.rowStart(y);
              const unsigned short* top = rawdata.raw_image +
                                          static_cast<std::size_t>(y * 2 + sizes.top_margin) * pitch +
                                          sizes.left_margin;
              const unsigned short* bottom = top + pitch;
              for (int x = 0; x < width; ++x, d += step) {
                float sum[3] = {0, 0, 0};
                sum[ch[0]] += static_cast<float>(top[2 * x]) - zero[0];
                sum[ch[1]] += static_cast<float>(top[2 * x + 1]) - zero[1];
                sum[ch[2]] += static_cast<float>(bottom[2 * x]) - zero[2];
                sum[ch[3]] += static_cast<float>(bottom[2 * x + 1]) - zero[3];
                toSRGB.apply(sum[0] / 1 * scale, sum[1] / 2 * scale, sum[2] / 1 * scale, d);
              }
            }
          });
          break;
      }
    } else {
      done = eachBand(options, cancel, height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
          float* d = out + upright.rowStart(y);
          for (int x = 0; x < width; ++x, d += step) {
            float sum[3] = {0, 0, 0};
            float count[3] = {0, 0, 0};
            for (int dy = 0; dy < 2; ++dy) {
              const int row = y * 2 + dy;
              const unsigned short* line = rawdata.raw_image +
                                           static_cast<std::size_t>(row + sizes.top_margin) * pitch +
                                           sizes.left_margin;
              for (int dx = 0; dx < 2; ++dx) {
                const int col = x * 2 + dx;
                std::size_t ch = 0;
                float siteZero = 0;
                if (repeats) {
                  const std::size_t at = static_cast<std::size_t>((row % period) * period + col % period);
                  ch = siteChannel[at];
                  siteZero = siteBlack[at];
                } else {
                  const int site = raw.COLOR(row, col);
                  ch = site == 3 ? 1 : static_cast<std::size_t>(std::clamp(site, 0, 2));
                  siteZero = black + static_cast<float>(color.cblack[site & 3]);
                }
                sum[ch] += static_cast<float>(line[col]) - siteZero;
                count[ch] += 1;
              }
            }
            const float r = count[0] > 0 ? sum[0] / count[0] * scale : 0.0f;
            const float g = count[1] > 0 ? sum[1] / count[1] * scale : 0.0f;
            const float b = count[2] > 0 ? sum[2] / count[2] * scale : 0.0f;
            toSRGB.apply(r, g, b, d);
          }
        }
      });
    }
  } else {
    const std::size_t stride = rawdata.color3_image ? 3 : 4;
    const std::size_t rowPixels = rawdata.sizes.raw_pitch / (stride * 2);
    const float zero[3] = {black + static_cast<float>(color.cblack[0]),
                           black + static_cast<float>(color.cblack[1]),
                           black + static_cast<float>(color.cblack[2])};
    done = eachBand(options, cancel, height, [&](int begin, int end) {
      for (int y = begin; y < end; ++y) {
        float* d = out + upright.rowStart(y);
        for (int x = 0; x < width; ++x, d += step) {
          float sum[3] = {0, 0, 0};
          for (int dy = 0; dy < 2; ++dy) {
            const std::size_t rr = static_cast<std::size_t>(y * 2 + dy + sizes.top_margin);
            for (int dx = 0; dx < 2; ++dx) {
              const std::size_t cc = static_cast<std::size_t>(x * 2 + dx + sizes.left_margin);
              const unsigned short* p = rawdata.color3_image ? rawdata.color3_image[rr * rowPixels + cc]
                                                             : rawdata.color4_image[rr * rowPixels + cc];
              for (std::size_t ch = 0; ch < 3; ++ch) sum[ch] += static_cast<float>(p[ch]) - zero[ch];
            }
          }
          toSRGB.apply(sum[0] / 4 * scale, sum[1] / 4 * scale, sum[2] / 4 * scale, d);
        }
      }
    });
  }
  if (!done) return std::unexpected(ImageIOError::decodeFailed);
  return image;
}

std::expected<RawLinearImage, ImageIOError> RawDevelopDecoder::decodeNative(const Options& options,
                                                                            const CancelCheck& cancel) {
  LibRaw& raw = state_->raw;
  const auto transform = transformFor(options);
  if (!transform) return std::unexpected(transform.error());
  if (cancel && cancel()) return std::unexpected(ImageIOError::decodeFailed);
  // LibRaw demosaics (AHD) with our multipliers and leaves the camera's colours alone; our matrix then
  // takes them to sRGB exactly as the binned decode does, so both sizes agree.
  auto& params = raw.imgdata.params;
  const Vec& neutral = transform->cameraNeutral;
  for (int c = 0; c < 3; ++c)
    params.user_mul[c] = static_cast<float>(1.0 / neutral[static_cast<std::size_t>(c)]);
  params.user_mul[3] = params.user_mul[1];
  params.output_color = 0;
  params.half_size = 0;
  params.user_qual = 3;
  params.use_auto_wb = 0;
  params.use_camera_wb = 0;
  // Restores LibRaw's working copies from the unpacked file and frees the demosaiced buffer on every
  // way out, so the next decode (of either size) starts from the file again.
  struct Restore {
    LibRaw& raw;
    ~Restore() {
      raw.free_image();
      raw.raw2image_start();
    }
  } restore{raw};
  // LibRaw's scaling takes our rows for this decode only (the runner lives in `options`).
  struct Rows {
    RawDevelopLibRaw& raw;
    ~Rows() { raw.parallelRows = nullptr; }
  } rows{state_->raw};
  state_->raw.parallelRows = &options.parallelRows;
  if (raw.dcraw_process() != LIBRAW_SUCCESS || !raw.imgdata.image) {
    return std::unexpected(ImageIOError::decodeFailed);
  }
  const int width = raw.imgdata.sizes.iwidth;
  const int height = raw.imgdata.sizes.iheight;
  if (width < 1 || height < 1) return std::unexpected(ImageIOError::decodeFailed);
  // LibRaw scaled each channel by its multiplier over the smallest one (the neutral's peak channel),
  // to 16 bits; undo that to the camera values the matrix expects.
  double smallest = params.user_mul[0];
  for (int c = 1; c < 3; ++c) smallest = std::min<double>(smallest, params.user_mul[c]);
  float unscale[3];
  for (int c = 0; c < 3; ++c) unscale[c] = static_cast<float>(smallest / params.user_mul[c] / 65535.0);
  const FloatMatrix toSRGB(transform->toSRGB, options.gain);
  const Upright upright{width, height, raw.imgdata.sizes.flip};
  RawLinearImage image;
  image.width = upright.uprightWidth();
  image.height = upright.uprightHeight();
  image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  float* const out = image.rgb.data();
  const std::ptrdiff_t step = upright.step();
  const auto* pixels = raw.imgdata.image;
  const bool done = eachBand(options, cancel, height, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const auto* p = pixels + static_cast<std::size_t>(y) * width;
      float* d = out + upright.rowStart(y);
      for (int x = 0; x < width; ++x, ++p, d += step) {
        toSRGB.apply(static_cast<float>((*p)[0]) * unscale[0], static_cast<float>((*p)[1]) * unscale[1],
                     static_cast<float>((*p)[2]) * unscale[2], d);
      }
    }
  });
  if (!done) return std::unexpected(ImageIOError::decodeFailed);
  return image;
}

}  // namespace kelmora
