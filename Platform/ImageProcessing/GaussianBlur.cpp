#include "Platform/ImageProcessing/GaussianBlur.hpp"

#include <algorithm>
#include <array>
#include <complex>
#include <cstring>
#include <vector>

namespace kelmora::GaussianBlur {
namespace {

// One pair of complex-conjugate poles of the recursive filter. Run forward it gives the half of the
// kernel from its centre back (h[0], h[1], …); run backward, the other half without the centre.
struct RecursiveSection {
  float n0, n1;  // forward numerator: y[n] = n0 x[n] + n1 x[n-1] - d1 y[n-1] - d2 y[n-2]
  float m1, m2;  // backward numerator: y[n] = m1 x[n+1] + m2 x[n+2] - d1 y[n+1] - d2 y[n+2]
  float d1, d2;
  // What each direction settles to while its input stays at 1: the state beyond the image's edge
  // when the edge pixel repeats for ever (clamp to extent), so the border is neither darkened nor
  // brightened by a filter that starts cold.
  float forwardRest, backwardRest;
};

using RecursiveGaussian = std::array<RecursiveSection, 2>;

// Deriche's fourth-order fit of exp(-t²/2), t ≥ 0, as two damped oscillations
// (a cos ωt + b sin ωt) e^(-λt). Its largest departure from the Gaussian is 5.2e-4 of the peak, so a
// blurred edge or patch lands within a small fraction of one 8-bit step of the exact sampled kernel.
// Sampled at t = n / σ, each oscillation is one section; the whole is scaled to unit gain.
RecursiveGaussian recursiveGaussian(double sigma) {
  struct Oscillation {
    double a, b, omega, lambda;
  };
  constexpr std::array<Oscillation, 2> fit{{{1.680, 3.735, 0.6318, 1.783}, {-0.6803, -0.2598, 1.997, 1.723}}};
  struct Exact {
    double n0, n1, m1, m2, d1, d2;
  };
  std::array<Exact, 2> exact{};
  double gain = 0;
  for (std::size_t k = 0; k < fit.size(); ++k) {
    const std::complex<double> c(fit[k].a, -fit[k].b);
    const std::complex<double> p = std::exp(std::complex<double>(-fit[k].lambda, fit[k].omega) / sigma);
    Exact& e = exact[k];
    e.n0 = c.real();
    e.n1 = -(c * std::conj(p)).real();
    e.m1 = (c * p).real();
    e.m2 = -std::norm(p) * c.real();
    e.d1 = -2.0 * p.real();
    e.d2 = std::norm(p);
    gain += (e.n0 + e.n1 + e.m1 + e.m2) / (1.0 + e.d1 + e.d2);
  }
  RecursiveGaussian sections{};
  for (std::size_t k = 0; k < fit.size(); ++k) {
    const Exact& e = exact[k];
    const double settle = 1.0 + e.d1 + e.d2;
    sections[k] = {static_cast<float>(e.n0 / gain),
                   static_cast<float>(e.n1 / gain),
                   static_cast<float>(e.m1 / gain),
                   static_cast<float>(e.m2 / gain),
                   static_cast<float>(e.d1),
                   static_cast<float>(e.d2),
                   static_cast<float>((e.n0 + e.n1) / gain / settle),
                   static_cast<float>((e.m1 + e.m2) / gain / settle)};
  }
  return sections;
}

// Four lanes of samples at once: one SSE register on the baseline x86-64.
typedef float Lanes4 __attribute__((vector_size(16)));

template <typename V>
V loadLanes(const float* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename V>
void storeLanes(float* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// Filters `Groups` × lanes-of-V independent lines of `length` samples held side by side (sample n of
// lane i at n * stride + i) from `in` into `out`, which must not overlap: forward, then backward
// adding into what the forward pass wrote. The state stays in registers along the whole line; the
// groups are independent chains the processor overlaps.
template <typename V, int Groups>
void filterLanes(const float* in, float* out, int length, std::size_t stride,
                 const RecursiveGaussian& sections) {
  constexpr std::size_t width = sizeof(V) / sizeof(float);
  const RecursiveSection A = sections[0], B = sections[1];
  V x1[Groups], x2[Groups], a1[Groups], a2[Groups], b1[Groups], b2[Groups];
  for (int g = 0; g < Groups; ++g) {
    const V edge = loadLanes<V>(in + g * width);
    x1[g] = edge;
    a1[g] = a2[g] = edge * A.forwardRest;
    b1[g] = b2[g] = edge * B.forwardRest;
  }
  for (int n = 0; n < length; ++n) {
    const float* x = in + static_cast<std::size_t>(n) * stride;
    float* y = out + static_cast<std::size_t>(n) * stride;
    for (int g = 0; g < Groups; ++g) {
      const V xi = loadLanes<V>(x + g * width);
      const V ya = A.n0 * xi + A.n1 * x1[g] - A.d1 * a1[g] - A.d2 * a2[g];
      const V yb = B.n0 * xi + B.n1 * x1[g] - B.d1 * b1[g] - B.d2 * b2[g];
      x1[g] = xi;
      a2[g] = a1[g];
      a1[g] = ya;
      b2[g] = b1[g];
      b1[g] = yb;
      storeLanes(y + g * width, ya + yb);
    }
  }
  // Backward: x[n+1] and x[n+2] both repeat the last sample beyond the edge.
  const float* last = in + static_cast<std::size_t>(length - 1) * stride;
  for (int g = 0; g < Groups; ++g) {
    const V edge = loadLanes<V>(last + g * width);
    x1[g] = x2[g] = edge;
    a1[g] = a2[g] = edge * A.backwardRest;
    b1[g] = b2[g] = edge * B.backwardRest;
  }
  for (int n = length - 1; n >= 0; --n) {
    const float* x = in + static_cast<std::size_t>(n) * stride;
    float* y = out + static_cast<std::size_t>(n) * stride;
    for (int g = 0; g < Groups; ++g) {
      const V ya = A.m1 * x1[g] + A.m2 * x2[g] - A.d1 * a1[g] - A.d2 * a2[g];
      const V yb = B.m1 * x1[g] + B.m2 * x2[g] - B.d1 * b1[g] - B.d2 * b2[g];
      x2[g] = x1[g];
      x1[g] = loadLanes<V>(x + g * width);
      a2[g] = a1[g];
      a1[g] = ya;
      b2[g] = b1[g];
      b1[g] = yb;
      storeLanes(y + g * width, loadLanes<V>(y + g * width) + ya + yb);
    }
  }
}

// Any number of lanes: sixteen at a time, then four, then one by one. Which path a lane takes
// depends only on its place in the call, so equal calls give equal bytes.
void filterAllLanes(const float* in, float* out, int length, std::size_t stride, int lanes,
                    const RecursiveGaussian& sections) {
  int i = 0;
  for (; i + 16 <= lanes; i += 16) filterLanes<Lanes4, 4>(in + i, out + i, length, stride, sections);
  for (; i + 4 <= lanes; i += 4) filterLanes<Lanes4, 1>(in + i, out + i, length, stride, sections);
  for (; i < lanes; ++i) filterLanes<float, 1>(in + i, out + i, length, stride, sections);
}

// Rows are filtered a few at a time, turned so that the rows' pixels at one x sit side by side.
constexpr int kRowsTogether = 8;
// Columns of samples per band of the downward pass: enough lanes to keep the arithmetic busy, few
// enough that a band's state stays in the first-level cache.
constexpr int kColumnBand = 64;

// In place: the rows [begin, end) of `image`, a few at a time through two small buffers of the
// calling thread, so the blur needs no second image.
template <int Channels>
void filterRows(FloatImage& image, const RecursiveGaussian& sections, int begin, int end) {
  const int width = image.width();
  thread_local std::vector<float> turned, filtered;
  for (int y0 = begin; y0 < end; y0 += kRowsTogether) {
    const int rows = std::min(kRowsTogether, end - y0);
    const std::size_t lanes = static_cast<std::size_t>(rows) * Channels;
    turned.resize(lanes * static_cast<std::size_t>(width));
    filtered.resize(turned.size());
    for (int r = 0; r < rows; ++r) {
      const float* source = image.row(y0 + r);
      float* to = turned.data() + static_cast<std::size_t>(r) * Channels;
      for (int x = 0; x < width; ++x, to += lanes, source += Channels) {
        for (int c = 0; c < Channels; ++c) to[c] = source[c];
      }
    }
    filterAllLanes(turned.data(), filtered.data(), width, lanes, static_cast<int>(lanes), sections);
    for (int r = 0; r < rows; ++r) {
      float* target = image.row(y0 + r);
      const float* from = filtered.data() + static_cast<std::size_t>(r) * Channels;
      for (int x = 0; x < width; ++x, from += lanes, target += Channels) {
        for (int c = 0; c < Channels; ++c) target[c] = from[c];
      }
    }
  }
}

void filterRowsOf(FloatImage& image, const RecursiveGaussian& sections, int begin, int end) {
  switch (image.channels()) {
    case 1:
      return filterRows<1>(image, sections, begin, end);
    case 3:
      return filterRows<3>(image, sections, begin, end);
    default:
      return filterRows<4>(image, sections, begin, end);
  }
}

}  // namespace

bool applyInto(const FloatImage& source, float sigma, FloatImage& out, ComputePool& pool,
               const CancelCheck& cancel) {
  if (source.empty() || &out == &source) return false;
  if (!(sigma >= 0.5f)) {
    out = source;
    return true;
  }
  const RecursiveGaussian sections = recursiveGaussian(sigma);
  if (out.width() != source.width() || out.height() != source.height() || out.channels() != source.channels())
    out = FloatImage(source.width(), source.height(), source.channels());
  // Down the columns from the source into the result (the forward pass writes every sample before
  // the backward pass adds to it), then across the result's rows in place.
  const std::size_t rowLength = source.rowLength();
  if (!pool.parallelFor(
          static_cast<int>(rowLength),
          [&](int begin, int end) {
            filterAllLanes(source.row(0) + begin, out.row(0) + begin, source.height(), rowLength, end - begin,
                           sections);
          },
          cancel, kColumnBand)) {
    return false;
  }
  return pool.parallelFor(
      source.height(), [&](int begin, int end) { filterRowsOf(out, sections, begin, end); }, cancel,
      kRowsTogether);
}

std::optional<FloatImage> apply(const FloatImage& source, float sigma, ComputePool& pool,
                                const CancelCheck& cancel) {
  // One new image in all: fresh memory is what costs most here, more than the arithmetic.
  FloatImage out;
  if (!applyInto(source, sigma, out, pool, cancel)) return std::nullopt;
  return out;
}

}  // namespace kelmora::GaussianBlur
