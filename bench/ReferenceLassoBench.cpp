// The reference editor's lasso on a 24-megapixel photo (6000 x 4000, a light disc on a dark, grainy
// ground), two figures in one run:
// - analysis: the cost image the lasso follows, made from the photo's pixels
//   (StandardizationLassoAnalysis, averaged down to 1024 pixels on the long edge), median of 5. Printed
//   beside a plain Sobel pass over the same 24 million pixels (BT.709 luma, 3 x 3 Sobel, gradient
//   length), single-threaded like the analysis: the anchor, a reference rather than the same work (it
//   reads every pixel as the analysis does, but filters the full-size luma where the analysis filters
//   three reduced planes and ranks their edges).
// - live segment: how long a pointer move takes to be answered by the live segment on screen, from the
//   surface's schedulePreview (with the trail guidance it hands over) to the session's onPreview on the
//   main queue, the pointer sliding along the disc's edge up to 60 degrees of arc from the last anchor,
//   one move per answer and at least the session's 20 ms spacing apart, as a pointer moving at 50 Hz.
//   Median and 90th percentile of 120 moves; target: the median within one 60 Hz frame (16.7 ms).
//
//   taskset -c 11-14 bench_ReferenceLassoBench

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <thread>
#include <vector>

#include "Mac/Crop/ReferenceLassoSession.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "Shared/Crop/StandardizationLassoAnalysis.hpp"
#include "Shared/Crop/StandardizationLassoTrail.hpp"

namespace {

using namespace kelmora;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 6000, kHeight = 4000;
constexpr double kCentreX = 3000, kCentreY = 2000, kRadius = 1500;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

double medianMilliseconds(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(ms(Clock::now() - start));
  }
  return percentile(times, 0.5);
}

// Premultiplied BGRA, opaque: the disc, its border antialiased over one pixel, and a fixed grain.
std::vector<std::uint8_t> photo() {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kWidth) * kHeight * 4);
  std::uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double inside = std::clamp(kRadius + 0.5 - std::hypot(x - kCentreX, y - kCentreY), 0.0, 1.0);
      seed = seed * 1664525u + 1013904223u;
      const double grain = static_cast<double>(seed >> 24) / 255.0 * 16 - 8;
      const auto channel = [&](double dark, double light) {
        return static_cast<std::uint8_t>(std::clamp(dark + inside * (light - dark) + grain, 0.0, 255.0));
      };
      std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4];
      p[0] = channel(56, 192), p[1] = channel(48, 220), p[2] = channel(42, 232), p[3] = 255;
    }
  }
  return bytes;
}

// The anchor: luma, then Sobel and the gradient's length at every pixel of the full-size photo.
float plainSobel(const std::vector<std::uint8_t>& bytes, std::vector<float>& luma, std::vector<float>& out) {
  const std::size_t n = static_cast<std::size_t>(kWidth) * kHeight;
  luma.resize(n);
  out.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    luma[i] = (0.0722f * bytes[i * 4] + 0.7152f * bytes[i * 4 + 1] + 0.2126f * bytes[i * 4 + 2]) / 255.0f;
  float peak = 0;
  for (int y = 1; y + 1 < kHeight; ++y) {
    const float* above = &luma[static_cast<std::size_t>(y - 1) * kWidth];
    const float* row = above + kWidth;
    const float* below = row + kWidth;
    float* o = &out[static_cast<std::size_t>(y) * kWidth];
    for (int x = 1; x + 1 < kWidth; ++x) {
      const float gx =
          (above[x + 1] + 2 * row[x + 1] + below[x + 1]) - (above[x - 1] + 2 * row[x - 1] + below[x - 1]);
      const float gy =
          (below[x - 1] + 2 * below[x] + below[x + 1]) - (above[x - 1] + 2 * above[x] + above[x + 1]);
      o[x] = std::sqrt(gx * gx + gy * gy);
      peak = std::max(peak, o[x]);
    }
  }
  return peak;
}

PhotoCropPoint onEdge(double degrees) {
  const double a = degrees * std::numbers::pi / 180;
  return {(kCentreX + kRadius * std::cos(a)) / kWidth, (kCentreY + kRadius * std::sin(a)) / kHeight};
}

}  // namespace

int main() {
  // The processors this process may run on (its affinity and cgroup quota).
  std::printf("processors=%u\n", ProcessInfo::activeProcessorCount());
  const auto bytes = photo();
  const StandardizationLassoAnalysis::Pixels pixels{kWidth, kHeight, static_cast<std::size_t>(kWidth) * 4,
                                                    bytes};

  std::optional<StandardizationMagneticLasso::Analysis> analysis;
  const double analysisMs =
      medianMilliseconds(5, [&] { analysis = StandardizationLassoAnalysis::make(pixels); });
  std::vector<float> luma, sobel;
  float peak = 0;
  const double sobelMs = medianMilliseconds(5, [&] { peak = plainSobel(bytes, luma, sobel); });
  std::printf("case=analysis photo=%dx%d analysis=%lldx%lld ms=%.1f\n", kWidth, kHeight,
              static_cast<long long>(analysis->width), static_cast<long long>(analysis->height), analysisMs);
  std::printf(
      "case=analysis_anchor plain Sobel over the same pixels (full-size luma, peak %.2f; a reference, "
      "not the same work) ms=%.1f ratio=%.2f\n",
      peak, sobelMs, analysisMs / sobelMs);

  auto session = ReferenceLassoSession::make();
  session->analysis = std::make_shared<const StandardizationMagneticLasso::Analysis>(std::move(*analysis));
  int previews = 0;
  session->onPreview = [&] { ++previews; };
  const PhotoCropPoint anchor = onEdge(0);
  const PhotoCropPixelSize analysisSize{static_cast<double>(session->analysis->width),
                                        static_cast<double>(session->analysis->height)};
  std::vector<double> answers;
  std::size_t points = 0;
  int followed = 0;  // answers that bent along the edge rather than the straight stand-in
  constexpr int kMoves = 120;
  for (int move = 1; move <= kMoves; ++move) {
    // The pointer runs out along the edge to 60 degrees and back, so segments of every length count.
    const int phase = move <= kMoves / 2 ? move : kMoves + 1 - move;
    const PhotoCropPoint pointer = onEdge(60.0 * phase / (kMoves / 2));
    StandardizationLassoTrail trail;
    for (int back = std::max(1, phase - 8); back <= phase; ++back)
      trail.move(onEdge(60.0 * back / (kMoves / 2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(21));  // the session's start spacing has passed
    const int before = previews;
    const auto start = Clock::now();
    session->schedulePreview(anchor, pointer, 50,
                             StandardizationLassoGuidance::make(trail.points, analysisSize));
    if (!MainQueue::runUntil([&] { return previews > before; }, std::chrono::seconds(10))) {
      std::printf("a move was never answered\n");
      return 1;
    }
    answers.push_back(ms(Clock::now() - start));
    points += session->previewPoints().size();
    followed += session->previewPoints().size() > 2;
  }
  const double median = percentile(answers, 0.5);
  std::printf(
      "case=live_segment moves=%d followed_edge=%d mean_points=%.1f median_ms=%.2f p90_ms=%.2f "
      "max_ms=%.2f (target: median <= 16.7)\n",
      kMoves, followed, static_cast<double>(points) / kMoves, median, percentile(answers, 0.9),
      percentile(answers, 1.0));
  return median <= 16.7 ? 0 : 2;
}
