// Times the CPU refocus at the interactive size (1600 x 1200) beside libvips measured in the same run,
// and prints one "case=<name> ..." line per case:
// - our Gaussian blur at sigma 8, 16 and 30 on a three-channel float image, beside libvips'
//   gaussblur of the same float pixels at the same sigma (target: ratio <= 0.2);
// - a preparation (interactive image, disparity, pyramid, protection map) of the next photo on the
//   workspace's renderer (target: <= 300 ms), and the same on a new renderer;
// - a matte render (far mask, two sigma-30 blurs, three kernels) beside one libvips sigma-30 blur
//   (target: ratio <= 0.2, i.e. at least ten refocus steps a second);
// - a refocus of the deterministic reference renderer on its cached photo (target: <= 150 ms), the
//   same photo's first render, which also decodes and samples the cache, the processor time of
//   that refocus on one thread (which the machine's load does not inflate), and a refocus on the
//   ground, over which the near square spills;
// - a refocus of the compute renderer (the reference's passes over 16 x 16 tiles), for comparison.
//
//   bench_DepthRenderBench [repetitions] [gaussian|prepare|matte|reference]
//
// A case name runs that case alone (the matte case still measures libvips' sigma-30 blur).

#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Mac/Depth/KelmoraDepthAwareRenderer.hpp"
#include "Mac/Depth/KelmoraDepthBokehRenderer.hpp"
#include "Platform/ImageIO/ImageIORuntime.hpp"
#include "Platform/ImageProcessing/GaussianBlur.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "Shared/Depth/KelmoraMapSample.hpp"

namespace {

using namespace kelmora;
using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1600, kHeight = 1200;

template <typename F>
double medianSeconds(int repetitions, F&& run) {
  std::vector<double> seconds;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = Clock::now();
    run();
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

FloatImage noise() {
  FloatImage image(kWidth, kHeight, 3);
  unsigned state = 12345;
  for (float& v : image.samples()) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
  }
  return image;
}

double vipsBlurSeconds(const FloatImage& image, double sigma, int repetitions) {
  VipsImage* in = vips_image_new_from_memory(image.samples().data(), image.byteCount(), kWidth, kHeight, 3,
                                             VIPS_FORMAT_FLOAT);
  const double seconds = medianSeconds(repetitions, [&] {
    VipsImage* out = nullptr;
    if (vips_gaussblur(in, &out, sigma, "precision", VIPS_PRECISION_FLOAT, nullptr) != 0) std::abort();
    void* bytes = vips_image_write_to_memory(out, nullptr);  // forces the whole image to be computed
    g_free(bytes);
    g_object_unref(out);
  });
  g_object_unref(in);
  return seconds;
}

struct Scene {
  ImageBitmapRef photo;
  KelmoraDisparityMap map;
  KelmoraMatteSet mattes;
};

Scene scene() {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
  auto inSquare = [](double u, double v) { return u >= 0.35 && u < 0.65 && v >= 0.3 && v < 0.7; };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      const bool check = ((x / 4) + (y / 4)) % 2 == 0;
      p[0] = inSquare((x + 0.5) / kWidth, (y + 0.5) / kHeight) ? 220 : (check ? 200 : 40);
      p[1] = check ? 160 : 60;
      p[2] = check ? 90 : 200;
      p[3] = 255;
    }
  }
  Scene s;
  s.photo = *ImageBitmap::fromStraightRGBA(kWidth, kHeight, rgba);
  s.map.width = 768;
  s.map.height = 576;
  KelmoraMatteMap matte;
  matte.width = 768;
  matte.height = 576;
  for (int y = 0; y < 576; ++y) {
    for (int x = 0; x < 768; ++x) {
      const bool subject = inSquare((x + 0.5) / 768, (y + 0.5) / 576);
      s.map.values.push_back(subject ? 1.0f : 0.2f);
      matte.values.push_back(subject ? 1.0f : 0.0f);
    }
  }
  s.map.typeFourCC = "fdis";
  KelmoraDisparityStatistics::of(s.map.values).applyTo(s.map);
  s.mattes.portrait = matte;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u\n", kelmora::ProcessInfo::activeProcessorCount());
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string only = argc > 2 ? argv[2] : "";
  auto runs = [&](const char* name) { return only.empty() || only == name; };
  imageio::ensureStarted();
  const FloatImage image = noise();
  double vips30 = 0;
  // One untimed blur each first: the process's first large images come from fresh memory, which
  // would be charged to whichever case runs first.
  if (!GaussianBlur::apply(image, 8.0f)) std::abort();
  vipsBlurSeconds(image, 8.0, 1);
  for (float sigma : {8.0f, 16.0f, 30.0f}) {
    if (!runs("gaussian") && !(runs("matte") && sigma == 30.0f)) continue;
    const double ours = medianSeconds(repetitions, [&] {
      if (!GaussianBlur::apply(image, sigma)) std::abort();
    });
    const double reference = vipsBlurSeconds(image, sigma, repetitions);
    if (sigma == 30.0f) vips30 = reference;
    std::printf("case=gaussian sigma=%.0f ours_ms=%.1f vips_ms=%.1f ratio=%.3f target=0.2\n", sigma,
                ours * 1e3, reference * 1e3, ours / reference);
  }

  const Scene s = scene();
  int round = 0;
  if (runs("prepare")) {
    // As in the workspace: one renderer prepares photo after photo (each a new id), reusing the
    // memory of the frame it lets go; and, for comparison, a new renderer for each photo, whose
    // every plane is fresh memory.
    KelmoraDepthPerf parts;
    KelmoraDepthBokehRenderer workspace;
    workspace.prepare("bench:warm", s.photo, s.map, s.mattes);
    const double prepare = medianSeconds(repetitions, [&] {
      parts = workspace.prepare("bench:" + std::to_string(round++), s.photo, s.map, s.mattes).perf;
    });
    const double cold = medianSeconds(repetitions, [&] {
      KelmoraDepthBokehRenderer fresh;
      fresh.prepare("bench:" + std::to_string(round++), s.photo, s.map, s.mattes);
    });
    // Where the last preparation's time went; what is not named is the photo's conversion to linear
    // light and the frame's bookkeeping.
    std::printf(
        "case=prepare ms=%.1f target_ms=300 new_renderer_ms=%.1f orient_ms=%lld pyramid_ms=%lld "
        "edges_ms=%lld "
        "(depth %lld, subject %lld, boundary %lld, hair %lld, hair_refinement %lld, final %lld, pack %lld)\n",
        prepare * 1e3, cold * 1e3, static_cast<long long>(parts.orientMapsMs),
        static_cast<long long>(parts.blurPyramidMs), static_cast<long long>(parts.edgeBuildMs),
        static_cast<long long>(parts.depthEdgeMs), static_cast<long long>(parts.subjectConfidenceMs),
        static_cast<long long>(parts.subjectBoundaryMs), static_cast<long long>(parts.hairBoundaryMs),
        static_cast<long long>(parts.hairRefinementMs), static_cast<long long>(parts.finalEdgeMs),
        static_cast<long long>(parts.mapMaterializationMs));
  }

  KelmoraDepthBokehRenderer renderer;
  if (runs("matte")) {
    renderer.prepare("bench:render", s.photo, s.map, s.mattes);
    float aperture = 1.4f;
    const double render = medianSeconds(repetitions, [&] {
      const KelmoraDepthEdit edit{{0.5, 0.5}, 1.0f, aperture, 1.0f};
      aperture = aperture > 15 ? 1.4f : aperture + 1.3f;
      const auto result = renderer.render("bench:render", s.photo, s.map, s.mattes, edit,
                                          KelmoraDepthRenderMode::depthPlusMattes,
                                          KelmoraDepthDebugOverlay::none, std::nullopt);
      if (!result.image) std::abort();
    });
    std::printf(
        "case=matte_render ms=%.1f vips_sigma30_ms=%.1f ratio=%.3f target=0.2 steps_per_second=%.1f\n",
        render * 1e3, vips30 * 1e3, render / vips30, 1.0 / render);
  }
  if (!runs("reference")) return 0;

  // The reference renderer refocuses the far ground (the square in focus) at f/1.4, its widest blur.
  const KelmoraDepthEdit wide{{0.5, 0.5}, 1.0f, 1.4f, 1.0f};
  const double referenceFirst = medianSeconds(repetitions, [&] {
    KelmoraDepthAwareRenderer fresh;
    if (!fresh.render("bench", s.photo, s.map, wide, KelmoraDepthAwareView::refocused).image) std::abort();
  });
  KelmoraDepthAwareRenderer reference;
  reference.ensureCache("bench", s.photo, s.map);
  const double referenceStep = medianSeconds(repetitions, [&] {
    if (!reference.render("bench", s.photo, s.map, wide, KelmoraDepthAwareView::refocused).image)
      std::abort();
  });
  // Focused on the ground instead: the near square spills over the ground around it.
  const KelmoraDepthEdit onGround{{0.1, 0.1}, 0.2f, 1.4f, 1.0f};
  const double referenceSpill = medianSeconds(repetitions, [&] {
    if (!reference.render("bench", s.photo, s.map, onGround, KelmoraDepthAwareView::refocused).image)
      std::abort();
  });
  // The same refocus on one thread, timed by that thread's processor time: what the render costs
  // whatever else the machine is running (the wall figures above grow with the machine's load).
  ComputePool one(1);
  KelmoraDepthAwareRenderer single(one);
  single.ensureCache("bench", s.photo, s.map);
  std::vector<double> cpu;
  for (int i = 0; i < repetitions; ++i) {
    timespec begin{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &begin);
    if (!single.render("bench", s.photo, s.map, wide, KelmoraDepthAwareView::refocused).image) std::abort();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    cpu.push_back(static_cast<double>(end.tv_sec - begin.tv_sec) + (end.tv_nsec - begin.tv_nsec) * 1e-9);
  }
  std::sort(cpu.begin(), cpu.end());
  std::printf(
      "case=reference_render ms=%.1f first_render_ms=%.1f target_ms=150 one_thread_cpu_ms=%.1f "
      "near_spill_ms=%.1f threads=%d\n",
      referenceStep * 1e3, referenceFirst * 1e3, cpu[cpu.size() / 2] * 1e3, referenceSpill * 1e3,
      ComputePool::shared().threadCount());

  renderer.render("bench:render", s.photo, s.map, s.mattes, wide, KelmoraDepthRenderMode::depthAwareMetal,
                  KelmoraDepthDebugOverlay::none, std::nullopt);
  const double compute = medianSeconds(repetitions, [&] {
    const auto result = renderer.render("bench:render", s.photo, s.map, s.mattes, wide,
                                        KelmoraDepthRenderMode::depthAwareMetal,
                                        KelmoraDepthDebugOverlay::none, std::nullopt);
    if (!result.image || !result.metalTiming) std::abort();
  });
  std::printf("case=compute_render ms=%.1f reference_ms=%.1f\n", compute * 1e3, referenceStep * 1e3);
  return 0;
}
