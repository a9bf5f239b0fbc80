#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <QImage>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"

namespace kelmora::viewer_test {

// Photo files the viewer tests share, made once per test process by vips and exiftool in a temporary
// folder removed at exit: a 6000 x 4000 JPEG of fine grey noise (so any shift of a pixel shows) with
// Make, Model, lens and DateTimeOriginal, the same noise at 2400 x 1600, a 3000 x 2000 JPEG stored on
// its side with orientation 6, and a 1200 x 800 HEIC. Null paths when a tool is missing.
struct ViewerFixtures {
  std::filesystem::path detail24;
  std::filesystem::path jpeg2400;
  std::filesystem::path portrait6;
  std::filesystem::path heic;
  bool ok() const { return !detail24.empty(); }
};
const ViewerFixtures& viewerFixtures();

// A display image as the workspace makes them: the file decoded upright at most `maxEdge` pixels, a
// screen proxy of at most `proxyEdge`, laid out at the file's full upright size.
ShootingDisplayImage decodedDisplayImage(const std::filesystem::path& file, std::optional<int> maxEdge,
                                         int proxyEdge, const std::optional<std::string>& editRevision = {});
// `vips crop` of the file: the region at (left, top) of width x height, as a QImage.
QImage vipsCrop(const std::filesystem::path& file, int left, int top, int width, int height);
// Mean absolute difference per channel (0...255) of two images of the same size; 255 when they differ.
double meanDifference(const QImage& a, const QImage& b);
// Saves a screenshot under build/artifacts/screenshots/.
void saveScreenshot(const QImage& image, const std::string& name);

}  // namespace kelmora::viewer_test
