// Guards against the image and video libraries printing on the application's standard error what they
// say about a damaged file a phone sent (half a JPEG, an empty or cut HEIC, a cut video): it belongs in
// our log at debug level.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/Log/LogSettings.hpp"
#include "Platform/Media/VideoFrameReader.hpp"
#include "tests/Support/ImageIO/ImageFixtures.hpp"
#include "tests/Support/Log/LogCapture.hpp"

namespace kelmora {
namespace {

using testing::ImageFixtures;

// What `body` writes to standard error.
template <class Body>
std::string printedOnStandardErrorBy(const std::filesystem::path& file, Body body) {
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(out, STDERR_FILENO);
  body();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(out);
  ::close(saved);
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> contentsOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImageLibraryMessages, DamagedFilesAreReportedInTheLogNotOnStandardError) {
  ImageFixtures fixtures;
  // Noise, so that half the file still holds scans to decode.
  const auto photo =
      contentsOf(fixtures.convert({"-size", "640x480", "xc:gray", "+noise", "Random"}, "noise.jpg"));
  const std::vector<std::uint8_t> halfJpeg(photo.begin(),
                                           photo.begin() + static_cast<long>(photo.size() / 2));
  auto bitmap = ImageReader::decode(photo);
  ASSERT_TRUE(bitmap);
  auto heic = ImageEncoder::encode(*bitmap->bitmap, {ImageEncodeFormat::heic});
  ASSERT_TRUE(heic);
  const std::vector<std::uint8_t> cutHeic(heic->begin(),
                                          heic->begin() + static_cast<long>(heic->size() * 2 / 3));
  const auto video = contentsOf(fixtures.video("clip.mov", 0));
  const auto cutVideo = fixtures.path("cut.mov");
  std::ofstream(cutVideo, std::ios::binary)
      .write(reinterpret_cast<const char*>(video.data()), static_cast<std::streamsize>(video.size() / 2));

  auto readDamaged = [&] {
    (void)ImageReader::decode(halfJpeg);
    (void)ImageReader::decode(halfJpeg, {.maxPixelSize = 160});
    (void)ImageReader::decode(halfJpeg, {.maxPixelSize = 160, .leastMemory = true});
    (void)ImageReader::decode(std::vector<std::uint8_t>{});
    (void)ImageReader::decode(cutHeic);
    (void)ImageReader::decode(cutHeic, {.maxPixelSize = 160});
    (void)ImageEncoder::encode(*bitmap->bitmap, {ImageEncodeFormat::heic});
    (void)VideoFrameReader::posterFrame(cutVideo, 160, std::uint64_t{1} << 28);
  };
  // As the application runs, at its usual level: the terminal stays quiet.
  EXPECT_EQ(printedOnStandardErrorBy(fixtures.path("stderr.txt"), readDamaged), "");

  test::LogCapture capture;
  LogSettings::setMinimumLevel(LogLevel::debug);
  readDamaged();
  LogSettings::setMinimumLevel(LogLevel::info);
  bool reported = false;
  for (const auto& line : capture.lines()) {
    if (line.category != "imageio.library") continue;
    EXPECT_EQ(line.level, LogLevel::debug) << line.text;
    reported = reported || line.text.find("Premature end of JPEG file") != std::string::npos;
  }
  EXPECT_TRUE(reported) << "the cut JPEG's warning is in the log";
}

}  // namespace
}  // namespace kelmora
