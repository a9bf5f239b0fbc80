// Peak memory of the conversion preview's decode of a 100 MP JPEG (12000 x 8334) for a screen: the growth
// of the process's peak resident size (VmHWM of /proc/self/status, started again before each decode)
// while one decode runs, for screens of 800 x 800 (the offscreen platform's), 1920 x 1080 and 2560 x 1440,
// through the preview's road (decoded row by row into the screen size) beside the default road (libvips'
// shrink-on-load and resize) of the same file in the same run. Prints the growth in screen-sized BGRA
// images; the preview's target is at most two.
//   bench_ImageConvertPreviewMemoryBench [folder for the photo]
#include <fmt/format.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/ImageIO/ImageReader.hpp"
#include "tests/Support/Process/PeakMemory.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace {

bool run(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// KiB the peak grew by while one decode ran; -1 when it failed.
std::int64_t growthOfOneDecode(const fs::path& photo, std::int32_t maxPixel, bool leastMemory) {
  malloc_trim(0);
  if (!kelmora::testing::resetPeakResidentSize()) return -1;
  const std::int64_t before = kelmora::testing::processStatusKiB("VmRSS:");
  kelmora::ImageDecodeOptions options;
  options.maxPixelSize = maxPixel;
  options.leastMemory = leastMemory;
  auto decoded = kelmora::ImageReader::decode(photo, options);
  if (!decoded) return -1;
  return kelmora::testing::processStatusKiB("VmHWM:") - before;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const fs::path photo = folder / fmt::format("kelmora-preview-bench-{}.jpg", ::getpid());
  if (!run({"vips", "black", photo.string(), "12000", "8334", "--bands", "3"})) {
    fmt::print(stderr, "vips is needed to make the photo\n");
    return 1;
  }
  // Libraries, codecs and thread pools set up once before the measures.
  (void)kelmora::ImageReader::decode(photo, {.maxPixelSize = 256});
  (void)kelmora::ImageReader::decode(photo, {.maxPixelSize = 256, .leastMemory = true});

  struct Screen {
    int width, height;
  };
  bool met = true;
  for (const Screen screen : {Screen{800, 800}, Screen{1920, 1080}, Screen{2560, 1440}}) {
    const std::int32_t maxPixel = std::max(screen.width, screen.height);
    const double screenKiB = static_cast<double>(screen.width) * screen.height * 4 / 1024.0;
    const std::int64_t preview = growthOfOneDecode(photo, maxPixel, true);
    const std::int64_t standard = growthOfOneDecode(photo, maxPixel, false);
    if (preview < 0 || standard < 0) {
      fmt::print(stderr, "the decode failed\n");
      return 1;
    }
    const double ratio = static_cast<double>(preview) / screenKiB;
    met = met && ratio <= 2.0;
    fmt::print(
        "case=previewDecode screen={}x{} previewKiB={} screenImages={:.2f} defaultRoadKiB={} "
        "defaultScreenImages={:.2f} target=2\n",
        screen.width, screen.height, preview, ratio, standard, static_cast<double>(standard) / screenKiB);
  }
  fs::remove(photo);
  fmt::print("{}\n", met ? "within two screen images" : "over two screen images");
  return 0;
}
