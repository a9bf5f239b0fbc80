// Guards the compute refocus against pictures that differ from the reference renderer's, photos
// uploaded again on every focus change, a next render overwriting the texture just handed out, and
// buffers of the wrong size read past their end; and the bokeh renderer's dispatch against modes that
// give no picture and calibration lines that never arrive.
#include "Mac/Depth/KelmoraDepthMetalRenderer.hpp"

#include <gtest/gtest.h>

#include <future>

#include "Mac/Depth/KelmoraDepthAwareRenderer.hpp"
#include "Mac/Depth/KelmoraDepthBokehRenderer.hpp"
#include "Shared/Depth/KelmoraMapSample.hpp"

namespace kelmora {
namespace {

// Renders one photo, disparity map and edit through both the compute and the reference renderer
// and demands the same bytes. The reference renderer must fill its cache first, because compute
// takes its colour and nearness buffers from there. The photo has a flat-coloured bar over its
// middle third, where the map has its near band, on a changing ground, so that misplaced pixels or
// depths show up in the bytes. Further tests count uploads and output switches and hand in a
// buffer of the wrong size. The last ones go through the bokeh renderer, which chooses a path by
// mode and sends its calibration line to a sink.
ImageBitmapRef computePhoto(int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      const bool near = x > width / 3 && x < 2 * width / 3;
      p[0] = static_cast<std::uint8_t>(near ? 240 : (x * 7) % 256);
      p[1] = static_cast<std::uint8_t>((y * 5) % 256);
      p[2] = static_cast<std::uint8_t>(near ? 20 : 160);
      p[3] = 255;
    }
  }
  return *ImageBitmap::fromStraightRGBA(width, height, rgba);
}

// A vertical band in front (disparity 1.0) of a ground at 0.2.
KelmoraDisparityMap computeMap(bool asDepth = false) {
  KelmoraDisparityMap map;
  map.width = 90;
  map.height = 60;
  for (int y = 0; y < map.height; ++y) {
    for (int x = 0; x < map.width; ++x) {
      // Both comparisons are strict, so the band covers columns 31 to 59, 29 of 90. The
      // calibration test counts on that share.
      const float disparity = x > 30 && x < 60 ? 1.0f : 0.2f;
      // Depth runs the other way: the band becomes 1.2 - 1.0 = 0.2 and the ground 1.2 - 0.2 = 1.0,
      // so the smaller value is now the nearer one.
      map.values.push_back(asDepth ? 1.2f - disparity : disparity);
    }
  }
  map.typeFourCC = asDepth ? "fdep" : "fdis";
  // Has to follow the loop, since the statistics are taken from the finished values.
  KelmoraDisparityStatistics::of(map.values).applyTo(map);
  return map;
}

// A missing bitmap gives an empty list instead of a crash. Two missing ones would compare as
// equal, so check that the images exist as well.
std::vector<std::uint8_t> pixelsOf(const ImageBitmapRef& b) {
  return b ? std::vector<std::uint8_t>(b->pixels().begin(), b->pixels().end()) : std::vector<std::uint8_t>{};
}

struct ComputeFixture {
  ImageBitmapRef photo = computePhoto(480, 320);
  KelmoraDisparityMap map = computeMap();
  KelmoraDepthAwareRenderer reference;
  KelmoraDepthMetalRenderer compute;

  KelmoraDepthComputeProduct render(const KelmoraDepthEdit& edit) {
    // Fills the buffers passed on below. It must see the same photo and map as the compute call,
    // or sizes and contents drift apart.
    EXPECT_TRUE(reference.ensureCache("p", photo, map));
    return compute.render("p", photo, map, edit,
                          {reference.color(), reference.nearness(), reference.width(), reference.height()});
  }
};

TEST(KelmoraDepthMetalRenderer, PicturesEqualTheReferenceRenderersBytes) {
  ComputeFixture f;
  // The first edit focuses on the band at 1.0, the second on the ground at 0.2, so each side of
  // the scene is once sharp and once blurred.
  for (const KelmoraDepthEdit& edit :
       {KelmoraDepthEdit{{0.5, 0.5}, 1.0f, 1.4f, 1}, KelmoraDepthEdit{{0.1, 0.5}, 0.2f, 2.8f, 1.5f}}) {
    const auto computed = f.render(edit);
    // A renderer of its own, so the expected picture shares no cache with the one that fed the
    // compute renderer.
    KelmoraDepthAwareRenderer fresh;
    const auto expected = fresh.render("p", f.photo, f.map, edit, KelmoraDepthAwareView::refocused);
    ASSERT_TRUE(computed.image && expected.image);
    EXPECT_EQ(pixelsOf(computed.image), pixelsOf(expected.image)) << "focus " << edit.focusDisparity;
    ASSERT_TRUE(computed.timing);
    EXPECT_EQ(computed.timing->outputWidth, 480);
    EXPECT_EQ(computed.timing->sampleCount, 17);
    EXPECT_EQ(computed.timing->readbackMs, 0);
  }
}

TEST(KelmoraDepthMetalRenderer, UploadsOncePerPhotoAndAlternatesItsOutputs) {
  ComputeFixture f;
  const auto first = f.render({{0.5, 0.5}, 1.0f, 2.8f, 1});
  ASSERT_GE(first.logs.size(), 3u);
  EXPECT_TRUE(first.logs[0].starts_with("MAC DEPTH METAL INIT success=true device=")) << first.logs[0];
  EXPECT_EQ(first.logs[1],
            "MAC DEPTH METAL CONVENTION type=fdis higherValueIsNearer=true "
            "kernelNearness=largerIsCloser space=display");
  // The ground fills 61 of 90 columns, which puts both P05 and P50 at 0.2, while the band's 29
  // columns lift P95 to 1.0. The tap at 0.5, 0.5 lands inside the band and so reads 1.0.
  EXPECT_TRUE(
      first.logs[2].starts_with("MAC METAL DEPTH RANGE cpuP05=0.2000 cpuP50=0.2000 cpuP95=1.0000 "
                                "gpuSampleAtTap=na cpuSampleAtTap=1.0000 delta=na"))
      << first.logs[2];
  // The index names the output the next render will write: the first render used 0 and moved it to
  // 1, the second moves it back to 0.
  EXPECT_EQ(f.compute.writeIndex(), 1);
  const auto second = f.render({{0.1, 0.5}, 0.2f, 2.8f, 1});
  EXPECT_EQ(second.logs.size(), 1u) << "init and convention lines once per instance";
  EXPECT_EQ(f.compute.uploadCount(), 1) << "a focus change uploaded the photo again";
  EXPECT_EQ(f.compute.writeIndex(), 0);
  f.render({{0.1, 0.5}, 0.2f, 4.0f, 1});
  EXPECT_EQ(f.compute.writeIndex(), 1);
  EXPECT_NE(pixelsOf(first.image), pixelsOf(second.image))
      << "the second render overwrote the first's picture";

  // The id stays "p" and only the size changes, so the sizes in the key are what bring about the
  // second upload.
  f.photo = computePhoto(400, 300);
  f.render({{0.5, 0.5}, 1.0f, 2.8f, 1});
  EXPECT_EQ(f.compute.uploadCount(), 2);
  EXPECT_EQ(f.compute.writeIndex(), 1) << "new textures start writing output 0";
  EXPECT_EQ(f.compute.uploadedKey(), "p|400x300|400x300|90x60");
}

TEST(KelmoraDepthMetalRenderer, RefusesBuffersThatDoNotMatchTheirSize) {
  ComputeFixture f;
  ASSERT_TRUE(f.reference.ensureCache("p", f.photo, f.map));
  // Four bytes short of what 480 x 320 needs. The size passed along still claims the full picture,
  // so only a length check can notice.
  const std::vector<std::uint8_t> shortColour(f.reference.color().begin(), f.reference.color().end() - 4);
  const auto product = f.compute.render("p", f.photo, f.map, {{0.5, 0.5}, 1.0f, 2.8f, 1},
                                        {shortColour, f.reference.nearness(), 480, 320});
  // A refusal gives neither picture nor timing, and its last log line names the fallback. Callers
  // have to test the image before using it.
  EXPECT_FALSE(product.image);
  EXPECT_FALSE(product.timing);
  EXPECT_EQ(product.logs.back(), "MAC DEPTH METAL INIT success=false fallback=reference");
  // Groups are 16 pixels wide and high and the count is rounded up: 17 needs 2, 16 needs 1 and 33
  // needs 3. Rounding down would leave the last columns or rows unrendered.
  EXPECT_EQ(KelmoraDepthMetalRenderer::threadgroups(17, 16), std::make_pair(2, 1));
  EXPECT_EQ(KelmoraDepthMetalRenderer::threadgroups(16, 33), std::make_pair(1, 3));
  // In a depth map larger means farther, so the focus is negated, 0.2 to -0.2, which makes larger
  // mean nearer as with disparity.
  const auto depth = KelmoraDepthMetalRenderer::params(computeMap(true), {{0.5, 0.5}, 0.2f, 2.8f, 1}, 10, 10);
  EXPECT_FLOAT_EQ(depth.focus, -0.2f);
}

TEST(KelmoraDepthBokehRendererModes, ReferenceModesAndViewsGivePictures) {
  const auto photo = computePhoto(480, 320);
  const auto map = computeMap();
  const KelmoraDepthEdit edit{{0.5, 0.5}, 1.0f, 2.8f, 1};
  KelmoraDepthBokehRenderer renderer;
  struct Case {
    KelmoraDepthRenderMode mode;
    KelmoraDepthDebugOverlay overlay;
    bool ignoredLine;
  };
  // In these rows the hair and subject overlays log that mattes are ignored, while the coc,
  // disparity and plain rows do not. A picture is due in each row all the same.
  for (const Case& c :
       {Case{KelmoraDepthRenderMode::depthAware, KelmoraDepthDebugOverlay::none, false},
        Case{KelmoraDepthRenderMode::depthAwareMetal, KelmoraDepthDebugOverlay::none, false},
        Case{KelmoraDepthRenderMode::depthAware, KelmoraDepthDebugOverlay::hair, true},
        Case{KelmoraDepthRenderMode::depthAwareMetal, KelmoraDepthDebugOverlay::subject, true},
        Case{KelmoraDepthRenderMode::depthPlusMattes, KelmoraDepthDebugOverlay::coc, false},
        Case{KelmoraDepthRenderMode::depthAware, KelmoraDepthDebugOverlay::disparity, false}}) {
    const auto result = renderer.render("shoot:p", photo, map, {}, edit, c.mode, c.overlay, std::nullopt);
    EXPECT_TRUE(result.image) << rawText(c.mode) << "/" << rawText(c.overlay);
    // Calling back() on an empty list is undefined, so emptiness is tested first.
    const bool ignored = !result.logs.empty() && result.logs.back() == "MAC DEPTH AWARE MATTES ignored=true";
    EXPECT_EQ(ignored, c.ignoredLine) << rawText(c.mode) << "/" << rawText(c.overlay);
  }
  const auto metal = renderer.render("shoot:p", photo, map, {}, edit, KelmoraDepthRenderMode::depthAwareMetal,
                                     KelmoraDepthDebugOverlay::none, std::nullopt);
  const auto reference = renderer.render("shoot:p", photo, map, {}, edit, KelmoraDepthRenderMode::depthAware,
                                         KelmoraDepthDebugOverlay::none, std::nullopt);
  EXPECT_EQ(pixelsOf(metal.image), pixelsOf(reference.image));
  // Equal bytes could also come from the reference path; the timing is what tells the compute path
  // apart.
  EXPECT_TRUE(metal.metalTiming);
}

TEST(KelmoraDepthBokehRendererModes, StressFocusSendsOneCalibrationLineToTheSink) {
  const auto photo = computePhoto(480, 320);
  const auto map = computeMap();
  KelmoraDepthBokehRenderer renderer;
  // A promise takes one value, so a second line sent to the sink would throw from set_value.
  std::promise<std::string> delivered;
  renderer.setDebugLogSink([&](const std::string& line) { delivered.set_value(line); });
  renderer.render("shoot:p", photo, map, {}, KelmoraDepthEdit{{0.5, 0.5}, 1.0f, 40.0f, 3},
                  KelmoraDepthRenderMode::depthAware, KelmoraDepthDebugOverlay::none, std::string("band"));
  auto line = delivered.get_future();
  // The line may arrive after render has returned. The time limit turns a line that never comes
  // into a failure instead of a hang.
  ASSERT_EQ(line.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // f/40 counts as f/16 (0.7) and strength 3 as 1.5; focused on the near band (29 of 90 map columns),
  // nothing is nearer and the rest is farther.
  const std::string text = line.get();
  // The line prints the raw 40.0 and 3.00, while the radii come from the limited values: 0.7 x 1.5
  // = 1.05.
  const std::string head =
      "MAC DEPTH CALIBRATION focus=band aperture=40.0 blurStrengthScale=3.00 nearMaxRadius=1.05 "
      "farMaxRadius=1.05 sharpCoverage=";
  ASSERT_TRUE(text.starts_with(head)) << text;
  // The number follows the head directly and has five characters, such as 0.322 for 29 of 90.
  const double sharp = std::stod(text.substr(head.size(), 5));
  EXPECT_NEAR(sharp, 29.0 / 90, 0.02) << text;
  EXPECT_NE(text.find(" nearCoverage=0.000 farCoverage="), std::string::npos) << text;
  // The far share comes after the last equals sign and must make up the rest to 1. Both shares are
  // rounded to three decimals, which can cost 0.0005 each, hence the tolerance just above 0.001.
  EXPECT_NEAR(std::stod(text.substr(text.rfind('=') + 1)), 1 - sharp, 0.0011) << text;
}

}  // namespace
}  // namespace kelmora
