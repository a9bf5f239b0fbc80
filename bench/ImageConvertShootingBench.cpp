// Converting photos handed over from a shooting, as the user edited them, beside the same files
// converted plainly and beside outside tools doing the same work, all in one run:
// - jpeg: N (default 50) 24-megapixel JPEGs with a shooting-wide white-balance shift, develop settings
//   and a crop, handed over and converted to 2048 px JPEG, beside the same N converted as files
//   (target: ratio <= 1.15) and beside a `vips crop` + `vips resize` + `vips jpegsave` pipeline per
//   file under `xargs -P $(nproc)` (target: ratio <= 1.0);
// - dng: M (default 10) 24-megapixel DNGs (the tests' chart writer) developed at the sensor's size and
//   converted to 2048 px JPEG, beside `dcraw_emu -w -T` + `vips thumbnail` per file under the same
//   xargs (target: ratio <= 1.2).
// First one handed-over photo's steps one after another ("step=<name> ms=<median of 3>"), then the runs.
// Prints "case=<name> seconds=<wall> anchorSeconds=<wall> ratio=<ours/anchor> target=<bound>".
//
//   bench_ImageConvertShootingBench [photos] [dngs]

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Mac/Conversion/ImageConvertBatchController.hpp"
#include "Mac/Conversion/ImageConvertEngine.hpp"
#include "Mac/Conversion/ImageConvertJobSource.hpp"
#include "Mac/Conversion/ImageConvertSessionStore.hpp"
#include "Mac/Conversion/ShootingConvertExportRender.hpp"
#include "Mac/Crop/ShootingCropRasterCore.hpp"
#include "Mac/Develop/ShootingRawDevelopment.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewerCorrection.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Platform/ImageIO/ImageEncoder.hpp"
#include "Platform/ImageIO/ImageReader.hpp"
#include "Platform/Observation/NotificationCenter.hpp"
#include "Shared/Crop/PhotoCropDisplaySize.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoIdentity.hpp"
#include "bench/BenchPhotoSource.hpp"
#include "tests/Mac/Workspace/WorkspaceTestSupport.hpp"
#include "tests/Support/ImageIO/RawChartFixture.hpp"

extern char** environ;

namespace {

using namespace kelmora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A program with an argument vector (no shell of ours around it); its exit status, -1 when it could not run.
int run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The files to `script` (a POSIX sh body over "$1"), one process per core, as `xargs -P $(nproc)` runs
// them; the wall time, or a negative one when any failed.
double underXargs(const std::vector<fs::path>& files, const fs::path& scratch, const std::string& script) {
  const fs::path list = scratch / "xargs-files";
  {
    std::FILE* f = std::fopen(list.c_str(), "wb");
    if (f == nullptr) return -1;
    for (const auto& file : files) std::fwrite(file.c_str(), 1, file.string().size() + 1, f);
    std::fclose(f);
  }
  const auto start = Clock::now();
  const int status =
      run({"sh", "-c", "xargs -0 -P \"$(nproc)\" -n 1 sh -c \"$1\" _ < \"$2\"", "_", script, list.string()});
  const double seconds = since(start);
  return status == 0 ? seconds : -seconds;
}

ImageConvertSettings jpeg2048() {
  auto settings = ImageConvertSettings::highQuality();
  settings.format = ImageConvertOutputFormat::jpeg;
  settings.maxWidth = 2048;
  settings.maxHeight = 2048;
  settings.qualityStrategy = ImageConvertQualityStrategy::custom;
  settings.customQuality = 0.85;
  return settings;
}

// Reads every file once, so no road pays for the disk.
void warm(const std::vector<fs::path>& files) {
  std::vector<char> buffer(1 << 20);
  for (const auto& file : files) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) continue;
    while (std::fread(buffer.data(), 1, buffer.size(), f) == buffer.size()) {
    }
    std::fclose(f);
  }
}

void printPlan(const char* road, const ImageConvertBatchController& batch) {
  const auto& plan = batch.lastRunPlan();
  fmt::print("plan road={} workers={} jobMiB={:.1f} budgetMiB={:.0f}\n", road, plan.workers,
             static_cast<double>(plan.bytesPerJob) / 1048576.0,
             static_cast<double>(plan.budgetBytes) / 1048576.0);
}

struct Bench {
  LiveShootingSession placed = test::makeShooting("Wedding", 1'000);
  test::WorkspaceHarness h{{placed}};

  std::string commit(const std::string& identity, const std::string& name, const fs::path& file) {
    const fs::path staged = h.sandbox.tmpDir() / ("staged-" + UUID::random().string());
    fs::copy_file(file, staged);
    LiveShootingStore::CommitRequest r;
    r.sessionID = placed.sessionID;
    r.sourceURL = staged;
    r.sourceDeviceID = "phone-1";
    r.filename = name;
    r.photoID = LiveShootingPhotoIdentity::photoID(r.sessionID, r.sourceDeviceID, identity);
    r.receiptIdentity = identity;
    r.groupIntent = LivePhotoGroupIntent::explicitGroup(std::nullopt);
    r.allowDormant = true;
    auto outcome = h.store->commitOriginal(r);
    return outcome ? outcome->photoID : std::string{};
  }

  bool open() {
    const auto shooting = h.store->session(placed.sessionID);
    if (!shooting) return false;
    return h.model->presentLiveHistory(*shooting, [&](const LiveShootingPhoto& photo) {
      return h.store->originalURL(placed.sessionID, photo.committedName);
    });
  }

  // The photos handed over to conversion and converted into `out`, as the shooting's convert command and
  // the conversion section's Convert button do; the run's wall time, negative when a photo failed.
  double convertHandedOver(const std::vector<std::string>& ids, const fs::path& out) {
    NotificationCenter center;
    ImageConvertSessionStore store(center);
    store.handoffFromShooting(ids, std::make_shared<ShootingConvertExportRender>(h.model), "Wedding",
                              placed.sessionID);
    auto batch = store.batch();
    MainQueue::runUntil([&] { return batch->listThumbnails().count() >= ids.size(); },
                        std::chrono::seconds(60));
    fs::create_directories(out);
    const auto start = Clock::now();
    store.startConvert(jpeg2048(), out);
    if (!*batch->isRunning) return -1;
    MainQueue::runUntil([&] { return !*batch->isRunning; }, std::chrono::minutes(30));
    const double seconds = since(start);
    printPlan("handedOver", *batch);
    return batch->progress->succeeded == static_cast<std::int64_t>(ids.size()) ? seconds : -seconds;
  }
};

// The same files as one run of the conversion batch, without edits.
double convertFiles(const std::vector<fs::path>& files, const fs::path& out) {
  auto batch = ImageConvertBatchController::create();
  batch->addURLs(files);
  if (!MainQueue::runUntil([&] { return !*batch->isAddingFiles; }, std::chrono::minutes(5))) return -1;
  fs::create_directories(out);
  std::vector<ImageConvertJobSource> jobs;
  for (const auto& item : *batch->items)
    jobs.push_back(ImageConvertJobSource::standalone(item.url, out, jpeg2048()));
  const auto start = Clock::now();
  batch->runBatch(std::move(jobs));
  MainQueue::runUntil([&] { return !*batch->isRunning; }, std::chrono::minutes(30));
  const double seconds = since(start);
  printPlan("files", *batch);
  return batch->progress->succeeded == static_cast<std::int64_t>(files.size()) ? seconds : -seconds;
}

void report(const char* name, double ours, double anchor, double target, const char* anchorName) {
  fmt::print("case={} seconds={:.3f} anchor=\"{}\" anchorSeconds={:.3f} ratio={:.2f} target={:.2f}{}\n", name,
             ours, anchorName, anchor, ours / anchor, target,
             ours < 0 || anchor < 0 ? " FAILED" : (ours / anchor <= target ? "" : " MISSED"));
  std::fflush(stdout);
}

// Where one edited photo's time goes, step by step: the decode shrunk to cover the crop at the bounds,
// the viewer's correction and develop at that size, the crop, the scale, and the correction and
// develop at the output size (what the render does when every edit is per pixel; an unturned crop it
// cuts straight out of the decode, without the crop and scale steps).
void printSteps(const fs::path& file, const ShootingDevelopSettings& develop, const PhotoCropGeometry& crop) {
  auto median3 = [](auto&& step) {
    std::vector<double> ms;
    for (int i = 0; i < 3; ++i) {
      const auto start = Clock::now();
      step();
      ms.push_back(since(start) * 1000);
    }
    std::sort(ms.begin(), ms.end());
    return ms[1];
  };
  const auto shift = ShootingRenderedWhiteBalance{40, 10};
  // The decode size the render takes: the crop's 80 % must still cover 2048 px.
  const std::int64_t edge = 2048 * 6000 / 4800 + 2;
  ImageBitmapRef decoded, edited, cropped;
  const double decode =
      median3([&] { decoded = ImageConvertEngine::loadRasterImage(file, edge, edge)->first; });
  const double plainDecode = median3([&] { (void)ImageConvertEngine::loadRasterImage(file, 2048, 2048); });
  const double balance = median3([&] {
    edited = ShootingWorkspaceViewerCorrection::corrected(decoded, shift, std::nullopt,
                                                          ShootingDevelopRender::Quality::exportQuality);
  });
  const double both = median3([&] {
    edited = ShootingWorkspaceViewerCorrection::corrected(decoded, shift, develop,
                                                          ShootingDevelopRender::Quality::exportQuality);
  });
  const PhotoCropPixelSize size{static_cast<double>(edited->width()), static_cast<double>(edited->height())};
  const double cut = median3([&] {
    cropped = ShootingCropRasterCore::cgImage(edited, size, crop,
                                              PhotoCropDisplaySize::displayPixelSize(size, crop));
  });
  ImageBitmapRef output;
  const double scale = median3([&] { output = ImageConvertEngine::scale(cropped, 2048, 2048); });
  const double atOutput = median3([&] {
    (void)ShootingWorkspaceViewerCorrection::corrected(output, shift, develop,
                                                       ShootingDevelopRender::Quality::exportQuality);
  });
  fmt::print("step=decodeShrunkToCoverTheCrop ms={:.1f} size={}x{}\n", decode, decoded->width(),
             decoded->height());
  fmt::print("step=decodeAsAFile ms={:.1f}\n", plainDecode);
  fmt::print("step=whiteBalance ms={:.1f}\n", balance);
  fmt::print("step=whiteBalanceAndDevelop ms={:.1f}\n", both);
  fmt::print("step=crop ms={:.1f} size={}x{}\n", cut, cropped->width(), cropped->height());
  fmt::print("step=scale ms={:.1f}\n", scale);
  fmt::print("step=whiteBalanceAndDevelopAtTheOutputSize ms={:.1f} size={}x{}\n", atOutput, output->width(),
             output->height());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // First, as the application does: the allocator's arena limit is read when a second thread appears.
  ImageReader::startLibraries();
  const int photos = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const int dngs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 10;
  Bench bench;
  const fs::path scratch = bench.h.sandbox.tmpDir() / "convert-bench";
  fs::create_directories(scratch / "files");
  const fs::path source = scratch / "source.jpg";
  if (!bench::writeBenchPhotoJpeg(source)) return 1;

  // The JPEG road. The crop keeps the middle 80 % of each side, so the photo still decodes shrunk.
  std::vector<fs::path> files;
  std::vector<std::string> ids;
  ShootingDevelopSettings develop;
  develop.exposure = 0.3;
  develop.contrast = 12;
  develop.saturation = 10;
  for (int i = 0; i < photos; ++i) {
    const std::string name = fmt::format("IMG_{:04}.jpg", i);
    files.push_back(scratch / "files" / name);
    fs::copy_file(source, files.back());
    ids.push_back(bench.commit(fmt::format("id-{}", i), name, files.back()));
    if (ids.back().empty()) return 1;
    bench.h.store->setCrop(bench.placed.sessionID, ids.back(),
                           PhotoCropGeometry::edges(0.1, 0.1, 0.9, 0.9, 0, 0));
    bench.h.store->setDevelopSettings(bench.placed.sessionID, ids.back(), develop);
  }
  bench.h.store->setShootingRenderedWhiteBalance(bench.placed.sessionID,
                                                 ShootingRenderedWhiteBalance{40, 10});

  // The DNG road's files, committed before the shooting opens.
  std::vector<fs::path> rawFiles;
  std::vector<std::string> rawIDs;
  fs::create_directories(scratch / "raw");
  for (int i = 0; i < dngs; ++i) {
    testing::RawChart chart;
    chart.width = 6000;
    chart.height = 4000;
    chart.kelvin = 4500 + 100 * i;
    const std::string name = fmt::format("RAW_{:04}.dng", i);
    rawFiles.push_back(scratch / "raw" / name);
    if (!testing::writeRawChart(rawFiles.back(), chart)) return 1;
    rawIDs.push_back(bench.commit(fmt::format("raw-{}", i), name, rawFiles.back()));
    if (rawIDs.back().empty()) return 1;
  }
  if (!bench.open()) return 1;
  std::vector<fs::path> committed;
  for (const auto& id : ids) committed.push_back(bench.h.item(id).path);
  warm(files);
  warm(committed);

  printSteps(files.front(), develop, PhotoCropGeometry::edges(0.1, 0.1, 0.9, 0.9, 0, 0));
  const double asFiles = convertFiles(files, scratch / "out-files");
  const double handedOver = bench.convertHandedOver(ids, scratch / "out-shooting");
  // Crop the middle 80 % (4800 x 3200 at 480, 320), then scale to 2048 px on its longer side.
  const fs::path vipsOut = scratch / "out-vips";
  fs::create_directories(vipsOut);
  const std::string vipsScript = fmt::format(
      "t=$(mktemp -d '{0}/v.XXXXXX') && vips crop \"$1\" \"$t/c.v\" 480 320 4800 3200 && "
      "vips resize \"$t/c.v\" \"$t/r.v\" 0.4266666667 && vips jpegsave \"$t/r.v\" \"{0}/$(basename \"$1\")\" "
      "--Q 85 "
      "&& rm -rf \"$t\"",
      vipsOut.string());
  const double vips = underXargs(files, scratch, vipsScript);
  report("jpegHandedOverVsFiles", handedOver, asFiles, 1.15, "same files as files");
  report("jpegHandedOverVsVips", handedOver, vips, 1.0, "vips crop+resize+jpegsave xargs -P nproc");

  if (dngs > 0) {
    ShootingRawDevelopment::removeAll();
    warm(rawFiles);
    const double raw = bench.convertHandedOver(rawIDs, scratch / "out-raw");
    const fs::path dcrawOut = scratch / "out-dcraw";
    fs::create_directories(dcrawOut);
    const std::string dcrawScript = fmt::format(
        "t=$(mktemp -d '{0}/d.XXXXXX') && cp \"$1\" \"$t/in.dng\" && dcraw_emu -w -T \"$t/in.dng\" && "
        "vips thumbnail \"$t/in.dng.tiff\" \"{0}/$(basename \"$1\").jpg[Q=85]\" 2048 && rm -rf \"$t\"",
        dcrawOut.string());
    const double dcraw = underXargs(rawFiles, scratch, dcrawScript);
    report("dngHandedOverVsDcraw", raw, dcraw, 1.2, "dcraw_emu -w -T + vips thumbnail xargs -P nproc");
  }
  MainQueue::runUntilIdle();
  return 0;
}
