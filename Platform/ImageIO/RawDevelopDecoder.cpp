#include "Platform/ImageIO/RawDevelopDecoder.hpp"

#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>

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

struct RawDevelopDecoder::State {
  LibRaw raw{LIBRAW_OPTIONS_NONE};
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

// Upright from the RAW's flip: 6 turns clockwise, 5 anticlockwise, 3 half a turn.
RawLinearImage upright(const std::vector<float>& stored, int width, int height, int flip) {
  RawLinearImage image;
  const bool turned = flip == 5 || flip == 6;
  image.width = turned ? height : width;
  image.height = turned ? width : height;
  image.rgb.resize(stored.size());
  for (int uy = 0; uy < image.height; ++uy) {
    for (int ux = 0; ux < image.width; ++ux) {
      int sx = ux, sy = uy;
      if (flip == 6) {
        sx = uy;
        sy = height - 1 - ux;
      } else if (flip == 5) {
        sx = width - 1 - uy;
        sy = ux;
      } else if (flip == 3) {
        sx = width - 1 - ux;
        sy = height - 1 - uy;
      }
      const float* s = stored.data() + (static_cast<std::size_t>(sy) * width + sx) * 3;
      float* d = image.rgb.data() + (static_cast<std::size_t>(uy) * image.width + ux) * 3;
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
  return image;
}

}  // namespace

std::expected<RawLinearImage, ImageIOError> RawDevelopDecoder::decodeHalfSize(const Options& options,
                                                                              const CancelCheck& cancel) {
  LibRaw& raw = state_->raw;
  // The unpacked file's own values: a native decode changes the working copies LibRaw keeps.
  const auto& sizes = raw.imgdata.rawdata.sizes;
  const auto& color = raw.imgdata.rawdata.color;
  const auto transform = transformFor(options);
  if (!transform) return std::unexpected(transform.error());
  const Mat& toSRGB = transform->toSRGB;

  const int width = sizes.width / 2;
  const int height = sizes.height / 2;
  std::vector<float> stored(static_cast<std::size_t>(width) * height * 3);
  const double black = color.black;
  const double range = std::max(1.0, static_cast<double>(color.maximum) - black);
  const auto& rawdata = raw.imgdata.rawdata;
  const int pitch = static_cast<int>(rawdata.sizes.raw_pitch / 2);
  for (int y = 0; y < height; ++y) {
    if (cancel && y % 128 == 0 && cancel()) return std::unexpected(ImageIOError::decodeFailed);
    for (int x = 0; x < width; ++x) {
      Vec sum{0, 0, 0};
      Vec count{0, 0, 0};
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const int row = y * 2 + dy, col = x * 2 + dx;
          const int rr = row + sizes.top_margin, cc = col + sizes.left_margin;
          if (rawdata.raw_image) {
            const int c = raw.COLOR(row, col);
            const std::size_t ch = c == 3 ? 1 : static_cast<std::size_t>(std::clamp(c, 0, 2));
            const double cb = black + color.cblack[c & 3];
            sum[ch] += (rawdata.raw_image[static_cast<std::size_t>(rr) * pitch + cc] - cb) / range;
            count[ch] += 1;
          } else {
            const std::size_t stride = rawdata.color3_image ? 3 : 4;
            const std::size_t rowPixels = rawdata.sizes.raw_pitch / (stride * 2);
            const unsigned short* p =
                rawdata.color3_image ? rawdata.color3_image[static_cast<std::size_t>(rr) * rowPixels + cc]
                                     : rawdata.color4_image[static_cast<std::size_t>(rr) * rowPixels + cc];
            for (std::size_t ch = 0; ch < 3; ++ch) {
              sum[ch] += (p[ch] - black - color.cblack[ch]) / range;
              count[ch] += 1;
            }
          }
        }
      }
      Vec cam{};
      for (std::size_t ch = 0; ch < 3; ++ch) cam[ch] = count[ch] > 0 ? sum[ch] / count[ch] : 0.0;
      const Vec out = apply3(toSRGB, cam);
      float* d = stored.data() + (static_cast<std::size_t>(y) * width + x) * 3;
      d[0] = static_cast<float>(out[0]);
      d[1] = static_cast<float>(out[1]);
      d[2] = static_cast<float>(out[2]);
    }
  }
  return upright(stored, width, height, sizes.flip);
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
  Vec unscale{};
  for (int c = 0; c < 3; ++c) unscale[static_cast<std::size_t>(c)] = smallest / params.user_mul[c] / 65535.0;
  const Mat& toSRGB = transform->toSRGB;
  std::vector<float> stored(static_cast<std::size_t>(width) * height * 3);
  const auto* image = raw.imgdata.image;
  for (int y = 0; y < height; ++y) {
    if (cancel && y % 128 == 0 && cancel()) return std::unexpected(ImageIOError::decodeFailed);
    for (int x = 0; x < width; ++x) {
      const auto& p = image[static_cast<std::size_t>(y) * width + x];
      const Vec cam{p[0] * unscale[0], p[1] * unscale[1], p[2] * unscale[2]};
      const Vec out = apply3(toSRGB, cam);
      float* d = stored.data() + (static_cast<std::size_t>(y) * width + x) * 3;
      d[0] = static_cast<float>(out[0]);
      d[1] = static_cast<float>(out[1]);
      d[2] = static_cast<float>(out[2]);
    }
  }
  return upright(stored, width, height, raw.imgdata.sizes.flip);
}

}  // namespace kelmora
