/*
 * Builds the photo files and images that the viewer tests compare. The files are made by
 * command-line tools under the build directory and stay there, so a later run finds them and skips
 * the slow work. Within one process the first call to viewerFixtures settles the result for good,
 * including an empty one. The other functions turn such a file into a display image or a reference
 * crop, measure how far two images differ, and store screenshots.
 */
#include "tests/Mac/Viewer/Views/ViewerTestFixtures.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>

#include "Mac/ImagePipeline/ShootingScreenProxyCache.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/Paths/BuildTree.hpp"

namespace kelmora::viewer_test {

namespace {

// The failure is recorded without ending the test, and the returned bool lets a chain of commands
// stop at the first one that fails.
bool run(const std::vector<std::string>& argv) {
  const auto result = testing::runTool(argv);
  if (result.exitCode != 0) ADD_FAILURE() << argv[0] << ": " << result.errors;
  return result.exitCode == 0;
}

struct Folder {
  std::filesystem::path path;
};

// The values fill ViewerFixtures by position, and all four are paths, so a changed order here or
// in the struct would still compile but hand tests the wrong photo.
ViewerFixtures filesIn(const std::filesystem::path& folder) {
  return {folder / "detail.jpg", folder / "p2400.jpg", folder / "portrait6.jpg", folder / "photo.heic"};
}

// Made in a scratch folder, then renamed into place, so a process never sees half a set.
ViewerFixtures make() {
  // A finished folder is reused as it is, so a changed recipe below takes effect only under a new
  // folder name or after the old folder is deleted.
  const std::filesystem::path done = test::buildDirectory() / "test-fixtures" / "viewer-1";
  // The HEIC is the last file the chain makes, so its presence stands for the whole set.
  if (std::filesystem::exists(done / "photo.heic")) return filesIn(done);
  for (const char* tool : {"vips", "exiftool", "heif-enc"}) {
    if (!testing::toolAvailable(tool)) return {};
  }
  std::filesystem::create_directories(done.parent_path());
  // The scratch folder sits beside the final one, on the same file system, which lets the rename
  // move it in one step. mkdtemp replaces the X characters in place, so pattern holds the real
  // path afterwards.
  std::string pattern = (done.parent_path() / "viewer-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  Folder folder{pattern};
  const auto at = [&](const char* name) { return (folder.path / name).string(); };
  // Each step reads files from earlier ones, so the order matters and && skips the rest after a
  // failure. The portrait is cropped to 2000 x 3000 and then tagged with orientation 6, which
  // makes it 3000 x 2000 when shown upright.
  const bool built =
      run({"vips", "gaussnoise", at("noise.v"), "6000", "4000", "--sigma", "50"}) &&
      run({"vips", "cast", at("noise.v"), at("grey.v"), "uchar"}) &&
      run({"vips", "colourspace", at("grey.v"), at("rgb.v"), "srgb"}) &&
      run({"vips", "jpegsave", at("rgb.v"), at("detail.jpg"), "--Q", "92"}) &&
      run({"exiftool", "-q", "-overwrite_original", "-Make=Fujifilm", "-Model=X-T5",
           "-LensModel=XF33mmF1.4 R LM WR", "-DateTimeOriginal=2026:03:14 09:26:53", at("detail.jpg")}) &&
      run({"vips", "crop", at("rgb.v"), at("mid.v"), "0", "0", "2400", "1600"}) &&
      run({"vips", "jpegsave", at("mid.v"), at("p2400.jpg"), "--Q", "92"}) &&
      run({"vips", "crop", at("rgb.v"), at("side.v"), "0", "0", "2000", "3000"}) &&
      run({"vips", "jpegsave", at("side.v"), at("portrait6.jpg"), "--Q", "90"}) &&
      run({"exiftool", "-q", "-overwrite_original", "-Orientation#=6", at("portrait6.jpg")}) &&
      run({"vips", "crop", at("rgb.v"), at("small.v"), "0", "0", "1200", "800"}) &&
      run({"vips", "pngsave", at("small.v"), at("small.png")}) &&
      run({"heif-enc", "-q", "80", "-o", at("photo.heic"), at("small.png")});
  for (const char* scratch : {"noise.v", "grey.v", "rgb.v", "mid.v", "side.v", "small.v", "small.png"}) {
    std::error_code ignored;
    std::filesystem::remove(folder.path / scratch, ignored);
  }
  std::error_code error;
  if (built) std::filesystem::rename(folder.path, done, error);
  // The rename also fails when another process has put its full set in place first. This copy is
  // then dropped, and the check below returns the other process's files.
  if (!built || error) std::filesystem::remove_all(folder.path, error);
  return std::filesystem::exists(done / "photo.heic") ? filesIn(done) : ViewerFixtures{};
}

}  // namespace

const ViewerFixtures& viewerFixtures() {
  static const ViewerFixtures fixtures = make();
  return fixtures;
}

ShootingDisplayImage decodedDisplayImage(const std::filesystem::path& file, std::optional<int> maxEdge,
                                         int proxyEdge, const std::optional<std::string>& editRevision) {
  ImageDecodeOptions options;
  options.maxPixelSize = maxEdge;
  const auto info = ImageReader::probe(file);
  auto decoded = ImageReader::decode(file, options);
  EXPECT_TRUE(info && decoded);
  const ImageBitmapRef bitmap = decoded->bitmap;
  const ImageBitmapRef proxy = ShootingScreenProxyMaker::makeScreenProxyCGImage(bitmap, proxyEdge);
  // The layout takes the probed size, not the bitmap's, so a decode reduced by maxEdge still has
  // the geometry of the full photo.
  ShootingDisplayImage image = ShootingDisplayGeometry::displayImage(
      bitmap, proxy, ShootingDisplaySize{double(info->width), double(info->height)});
  image.editRevision = editRevision;
  return image;
}

QImage vipsCrop(const std::filesystem::path& file, int left, int top, int width, int height) {
  const auto out =
      std::filesystem::temp_directory_path() / ("kelmora-crop-" + std::to_string(getpid()) + ".png");
  run({"vips", "crop", file.string(), out.string(), std::to_string(left), std::to_string(top),
       std::to_string(width), std::to_string(height)});
  QImage image(QString::fromStdString(out.string()));
  std::error_code ignored;
  std::filesystem::remove(out, ignored);
  return image.convertToFormat(QImage::Format_RGB32);
}

double meanDifference(const QImage& a, const QImage& b) {
  // Two null images have equal sizes, so the null check is what prevents a division by zero below.
  if (a.size() != b.size() || a.isNull()) return 255;
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
             std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
  }
  // Averages over three channels of each pixel: two pixels that differ only by 30 in one red value
  // give 30 / (3 * 2 * 1) = 5.
  return sum / (3.0 * x.width() * x.height());
}

void saveScreenshot(const QImage& image, const std::string& name) {
  const auto folder = test::buildDirectory() / "artifacts" / "screenshots";
  std::filesystem::create_directories(folder);
  // Qt picks the image format from the suffix, so the name has to carry one.
  image.save(QString::fromStdString((folder / name).string()));
}

}  // namespace kelmora::viewer_test
