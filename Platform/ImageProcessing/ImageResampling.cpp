#include "Platform/ImageProcessing/ImageResampling.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelmora::ImageResampling {
namespace {

double sinc(double x) {
  if (std::fabs(x) < 1e-12) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double lanczos(double x) {
  return std::fabs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// Four lanes of float arithmetic: one pixel's channels filtered at once, each lane doing exactly the
// scalar sums in the same order, so the result is the same to the bit.
typedef float Lanes __attribute__((vector_size(16)));

// One pixel's channels into lanes (the rest 0) and back; the sizes are constants, so no library copy.
template <int Channels>
Lanes loadPixel(const float* p) {
  Lanes v = {0, 0, 0, 0};
  std::memcpy(&v, p, Channels * sizeof(float));
  return v;
}

template <int Channels>
void storePixel(float* p, Lanes v) {
  std::memcpy(p, &v, Channels * sizeof(float));
}

#if defined(__SSE2__)
// Three channels through a copy of 12 bytes go by way of the stack, and the vector read right after
// the narrower writes waits for them each time (a store-forwarding stall on every tap): load and store
// them in registers instead, the same values in the same lanes. A float pixel is only 4-byte aligned,
// so its first two channels come in through the unaligned 64-bit load (the same one instruction).
template <>
Lanes loadPixel<3>(const float* p) {
  const __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));  // p0 p1 0 0
  const __m128 high = _mm_load_ss(p + 2);                                                     // p2 0 0 0
  return reinterpret_cast<Lanes>(_mm_movelh_ps(low, high));
}

template <>
void storePixel<3>(float* p, Lanes v) {
  const __m128 value = reinterpret_cast<__m128>(v);
  _mm_storel_pi(reinterpret_cast<__m64*>(p), value);
  _mm_store_ss(p + 2, _mm_movehl_ps(value, value));
}
#endif

}  // namespace

std::vector<Lanczos3Passes::Taps> Lanczos3Passes::taps(int source, int destination,
                                                       std::vector<float>& weights) {
  // The source index is clamped at the edges by folding the weights of outside taps onto the edge sample.
  const double scale = static_cast<double>(source) / destination;
  const double stretch = std::max(scale, 1.0);
  const double support = 3.0 * stretch;
  std::vector<Taps> taps(static_cast<std::size_t>(destination));
  std::vector<double> w;
  for (int d = 0; d < destination; ++d) {
    const double centre = (d + 0.5) * scale - 0.5;
    const int lo = static_cast<int>(std::floor(centre - support)) + 1;
    const int hi = static_cast<int>(std::ceil(centre + support)) - 1;
    const int first = std::clamp(lo, 0, source - 1);
    const int last = std::clamp(hi, 0, source - 1);
    Taps& t = taps[static_cast<std::size_t>(d)];
    t.first = first;
    t.count = last - first + 1;
    t.offset = static_cast<int>(weights.size());
    w.assign(static_cast<std::size_t>(t.count), 0.0);
    double sum = 0.0;
    for (int s = lo; s <= hi; ++s) {
      const double weight = lanczos((s - centre) / stretch);
      const int clamped = std::clamp(s, 0, source - 1);
      w[static_cast<std::size_t>(clamped - first)] += weight;
      sum += weight;
    }
    for (const double v : w) weights.push_back(static_cast<float>(v / sum));
  }
  return taps;
}

Lanczos3Passes::Lanczos3Passes(int sourceWidth, int sourceHeight, int width, int height, int channels)
    : width_(width), height_(height), channels_(channels) {
  if (sourceWidth < 1 || sourceHeight < 1 || width < 1 || height < 1) return;
  across_ = taps(sourceWidth, width, acrossWeights_);
  down_ = taps(sourceHeight, height, downWeights_);
}

void Lanczos3Passes::across(const float* in, float* o) const {
  const int channels = channels_;
  if (channels == 1) {
    for (int x = 0; x < width_; ++x) {
      const Taps& t = across_[static_cast<std::size_t>(x)];
      const float* w = acrossWeights_.data() + t.offset;
      const float* p = in + t.first;
      float acc = 0;
      for (int k = 0; k < t.count; ++k) acc += p[k] * w[k];
      o[x] = acc;
    }
    return;
  }
  if (channels == 3) {
    acrossLanes<3>(in, o);
  } else {
    acrossLanes<4>(in, o);
  }
}

template <int Channels>
void Lanczos3Passes::acrossLanes(const float* in, float* o) const {
  for (int x = 0; x < width_; ++x) {
    const Taps& t = across_[static_cast<std::size_t>(x)];
    const float* w = acrossWeights_.data() + t.offset;
    const float* p = in + static_cast<std::size_t>(t.first) * Channels;
    Lanes acc = {0, 0, 0, 0};
    for (int k = 0; k < t.count; ++k, p += Channels) acc += loadPixel<Channels>(p) * w[k];
    storePixel<Channels>(o + static_cast<std::size_t>(x) * Channels, acc);
  }
}

// A reduction's result has few rows, each reading many: short bands keep every thread busy.
constexpr int downBandRows = 16;

std::optional<FloatImage> Lanczos3Passes::down(const FloatImage& wide, ComputePool& pool,
                                               const CancelCheck& cancel) const {
  if (wide.empty() || wide.width() != width_ || wide.channels() != channels_ || wide.height() < 1 ||
      down_.empty()) {
    return std::nullopt;
  }
  FloatImage out = ScratchImages::take(width_, height_, channels_);
  const std::size_t rowLength = out.rowLength();
  const bool done = pool.parallelFor(
      height_,
      [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
          const Taps& t = down_[static_cast<std::size_t>(y)];
          const float* w = downWeights_.data() + t.offset;
          float* o = out.row(y);
          std::fill_n(o, rowLength, 0.0f);
          for (int k = 0; k < t.count; ++k) {
            const float weight = w[k];
            const float* in = wide.row(t.first + k);
            for (std::size_t i = 0; i < rowLength; ++i) o[i] += in[i] * weight;
          }
        }
      },
      cancel, downBandRows);
  if (!done) return std::nullopt;
  return out;
}

namespace {

// Rows of output a band of the bilinear pass writes: an enlargement from a small image has few source
// rows, so bands are kept short enough for every thread to get some.
constexpr int bilinearBandRows = 32;

// One source row interpolated across to the output width: the sums every output row between this
// source row and the next reads again.
[[gnu::noinline]] void bilinearAcross(const float* __restrict row, const int* __restrict x0,
                                      const int* __restrict x1, const float* __restrict fx, int width,
                                      int channels, float* __restrict out) {
  for (int x = 0; x < width; ++x) {
    const int a = x0[x], b = x1[x];
    const float f = fx[x];
    for (int ch = 0; ch < channels; ++ch)
      out[x * channels + ch] = row[a + ch] + (row[b + ch] - row[a + ch]) * f;
  }
}

[[gnu::noinline]] void bilinearDown(const float* __restrict top, const float* __restrict bottom, float fy,
                                    std::size_t n, float* __restrict out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = top[i] + (bottom[i] - top[i]) * fy;
}

// An output of this size or more is far larger than the caches: its rows are written past them, so
// the processor does not first read every line it is about to overwrite, a third of the pass's
// memory traffic.
constexpr std::size_t streamedOutputBytes = std::size_t{16} << 20;

// `bilinearDown` with the aligned middle of the row written past the caches: the same arithmetic, the
// same values. The caller fences the band's stores before its threads' results are read.
[[gnu::noinline]] void bilinearDownStreamed(const float* __restrict top, const float* __restrict bottom,
                                            float fy, std::size_t n, float* __restrict out) {
#if defined(__SSE2__)
  std::size_t i = 0;
  for (; i < n && (reinterpret_cast<std::uintptr_t>(out + i) & 15) != 0; ++i)
    out[i] = top[i] + (bottom[i] - top[i]) * fy;
  const __m128 weight = _mm_set1_ps(fy);
  for (; i + 4 <= n; i += 4) {
    const __m128 a = _mm_loadu_ps(top + i);
    const __m128 b = _mm_loadu_ps(bottom + i);
    _mm_stream_ps(out + i, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), weight)));
  }
  for (; i < n; ++i) out[i] = top[i] + (bottom[i] - top[i]) * fy;
#else
  bilinearDown(top, bottom, fy, n, out);
#endif
}

}  // namespace

bool bilinearInto(const FloatImage& source, FloatImage& out, ComputePool& pool, const CancelCheck& cancel) {
  if (source.empty() || out.empty() || source.channels() != out.channels()) return false;
  const int width = out.width(), height = out.height();
  const int channels = source.channels();
  const double sx = static_cast<double>(source.width()) / width;
  const double sy = static_cast<double>(source.height()) / height;
  // Sample offsets (x0, x1 already times the channel count) and weights of each output column.
  std::vector<int> x0(static_cast<std::size_t>(width));
  std::vector<int> x1(static_cast<std::size_t>(width));
  std::vector<float> fx(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    const double c = std::clamp((x + 0.5) * sx - 0.5, 0.0, static_cast<double>(source.width() - 1));
    const int i = static_cast<int>(c);
    x0[static_cast<std::size_t>(x)] = i * channels;
    x1[static_cast<std::size_t>(x)] = std::min(i + 1, source.width() - 1) * channels;
    fx[static_cast<std::size_t>(x)] = static_cast<float>(c - i);
  }
  const std::size_t rowLength = out.rowLength();
  const bool streamed = out.byteCount() >= streamedOutputBytes;
  return pool.parallelFor(
      height,
      [&](int begin, int end) {
        // The two source rows interpolated across, kept while the output rows read the same pair.
        std::vector<float> across(2 * rowLength);
        float* rows[2] = {across.data(), across.data() + rowLength};
        int held[2] = {-1, -1};
        const auto acrossRow = [&](int sourceY) -> const float* {
          for (int i = 0; i < 2; ++i) {
            if (held[i] == sourceY) return rows[i];
          }
          // Replace the row that is not the other one needed: the older of the two.
          const int slot = held[0] < held[1] ? 0 : 1;  // rows only move down
          bilinearAcross(source.row(sourceY), x0.data(), x1.data(), fx.data(), width, channels, rows[slot]);
          held[slot] = sourceY;
          return rows[slot];
        };
        for (int y = begin; y < end; ++y) {
          const double c = std::clamp((y + 0.5) * sy - 0.5, 0.0, static_cast<double>(source.height() - 1));
          const int iy = static_cast<int>(c);
          const float fy = static_cast<float>(c - iy);
          const int iy1 = std::min(iy + 1, source.height() - 1);
          const float* top = acrossRow(iy);
          const float* bottom = acrossRow(iy1);
          if (streamed) {
            bilinearDownStreamed(top, bottom, fy, rowLength, out.row(y));
          } else {
            bilinearDown(top, bottom, fy, rowLength, out.row(y));
          }
        }
#if defined(__SSE2__)
        if (streamed) _mm_sfence();
#endif
      },
      cancel, bilinearBandRows);
}

std::optional<FloatImage> bilinear(const FloatImage& source, int width, int height, ComputePool& pool,
                                   const CancelCheck& cancel) {
  if (source.empty() || width < 1 || height < 1) return std::nullopt;
  FloatImage out(width, height, source.channels(), FloatImage::uninitialized);
  if (!bilinearInto(source, out, pool, cancel)) return std::nullopt;
  return out;
}

std::optional<FloatImage> lanczos3(const FloatImage& source, int width, int height, ComputePool& pool,
                                   const CancelCheck& cancel) {
  if (source.empty() || width < 1 || height < 1) return std::nullopt;
  const Lanczos3Passes passes(source.width(), source.height(), width, height, source.channels());
  FloatImage wide(width, source.height(), source.channels(), FloatImage::uninitialized);
  const bool done = pool.parallelFor(
      source.height(),
      [&](int begin, int end) {
        for (int y = begin; y < end; ++y) passes.across(source.row(y), wide.row(y));
      },
      cancel);
  if (!done) return std::nullopt;
  return passes.down(wide, pool, cancel);
}

}  // namespace kelmora::ImageResampling
