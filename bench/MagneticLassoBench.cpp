// The lasso's path search beside a reference measured in the same run: one search across a region of
// 160,000 pixels (corner to corner of a 400 x 400 analysis with a noisy edge image) by
// StandardizationMagneticLasso, and by a plain Dijkstra over std::priority_queue with the same step costs
// (edge attraction, edge crossing, turns). Target: the lasso at most 1.0 times the reference.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "Shared/Crop/StandardizationMagneticLasso.hpp"

namespace {

using namespace kelmora;
namespace Lasso = StandardizationMagneticLasso;
using Clock = std::chrono::steady_clock;

Lasso::Analysis noisyAnalysis(int side) {
  Lasso::Analysis a;
  a.width = a.height = side;
  const auto n = static_cast<std::size_t>(side * side);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> strength(0, 1);
  std::uniform_int_distribution<int> gradient(-200, 200);
  a.boundary.resize(n);
  a.gradX.resize(n);
  a.gradY.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    a.boundary[i] = strength(random) * strength(random);
    a.gradX[i] = static_cast<std::int16_t>(gradient(random));
    a.gradY[i] = static_cast<std::int16_t>(gradient(random));
  }
  return a;
}

// The same costs as the lasso's unguided search, over the standard library's heap.
std::int64_t plainDijkstra(const Lasso::Analysis& a, int seed, int stop) {
  const int w = static_cast<int>(a.width), n = static_cast<int>(a.width * a.height);
  std::vector<std::int64_t> cost(static_cast<std::size_t>(n), INT64_MAX);
  std::vector<int> parent(static_cast<std::size_t>(n), -2);
  using Entry = std::pair<std::int64_t, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
  cost[seed] = 0;
  parent[seed] = -1;
  heap.push({0, seed});
  constexpr int steps[8][3] = {{1, 0, 10}, {-1, 0, 10}, {0, 1, 10},  {0, -1, 10},
                               {1, 1, 14}, {1, -1, 14}, {-1, 1, 14}, {-1, -1, 14}};
  while (!heap.empty()) {
    const auto [c, p] = heap.top();
    heap.pop();
    if (c != cost[p]) continue;
    if (p == stop) return c;
    const int px = p % w, py = p / w;
    const int par = parent[p];
    const int inX = par >= 0 ? px - par % w : 0, inY = par >= 0 ? py - par / w : 0;
    for (const auto& [dx, dy, k] : steps) {
      const int qx = px + dx, qy = py + dy;
      if (qx < 0 || qy < 0 || qx >= w || qy >= w) continue;
      const int q = qx + w * qy;
      const float y = 0.5f * a.boundary[q];
      std::int64_t s = std::max<std::int64_t>(k - std::lround(k * 0.94f * y), 1);
      const int gx = a.gradX[q], gy = a.gradY[q], g = std::abs(gx) + std::abs(gy);
      if (y > 0.22f && g > 8 && 3 * std::abs(dx * gy - dy * gx) < g * (std::abs(dx) + std::abs(dy))) s += 8;
      if (par >= 0 && (dx != inX || dy != inY)) s += 2;
      if (c + s < cost[q]) {
        cost[q] = c + s;
        parent[q] = p;
        heap.push({c + s, q});
      }
    }
  }
  return -1;
}

template <class F>
double medianMilliseconds(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u\n", kelmora::ProcessInfo::activeProcessorCount());
  const auto analysis = noisyAnalysis(400);
  Lasso::SearchOutcome outcome;
  const double lasso = medianMilliseconds(9, [&] {
    outcome = Lasso::livePath(analysis, {0, 0}, {1, 1}, 50, nullptr, std::nullopt);
  });
  std::int64_t plainCost = 0;
  const double plain = medianMilliseconds(9, [&] { plainCost = plainDijkstra(analysis, 0, 400 * 400 - 1); });
  std::printf("lasso search: region %lld px, %lld settled, %lld points: %.2f ms\n",
              static_cast<long long>(outcome.roiPixels), static_cast<long long>(outcome.visited),
              static_cast<long long>(outcome.simplifiedPoints), lasso);
  std::printf("std::priority_queue Dijkstra, same costs (path cost %lld): %.2f ms\n",
              static_cast<long long>(plainCost), plain);
  std::printf("ratio %.2f (target <= 1.0)\n", lasso / plain);
  return 0;
}
