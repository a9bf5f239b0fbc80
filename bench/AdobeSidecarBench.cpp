// Times the Camera Raw settings of a hand-off beside ExifTool doing the same work in the same run and
// folder, and prints one "case=<name> ..." line per figure with its ratio:
// - write: 1,000 sidecars (plan, packet, atomic write with fsync) through the batch the hand-off writes
//   its package's files with, beside one exiftool process creating the same 1,000 XMP files from one
//   argument file (target ratio <= 0.5); write_each, for comparison and without a target, writes each
//   sidecar alone (two journal commits each, the figure the batch exists to cut);
// - patch: one in-file patch with its crop check (two tool runs in a clean environment) beside two bare
//   exiftool calls, write then read, on the same file (target ratio <= 1.1); both taken nine times,
//   the side that goes first alternating, and compared by their medians, as one Perl start-up under a
//   loaded machine varies by more than the margin;
// - read: reading 1,000 packets beside `exiftool -fast -j` over them (target ratio <= 0.1).
//
//   bench_AdobeSidecarBench [count]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Mac/Adobe/AdobeCameraRawMetadataWriter.hpp"
#include "Platform/FileSystem/AtomicFileBatch.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Adobe/AdobeCameraRawXMP.hpp"
#include "Shared/Adobe/AdobeCameraRawXMPReader.hpp"

namespace {

using namespace kelmora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double timed(const std::string& command) {
  const auto start = Clock::now();
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
    std::fprintf(stderr, "failed: %s\n", command.c_str());
  return ms(Clock::now() - start);
}

AdobeCameraRawXMP::ExportPlan planFor(int i) {
  ShootingDevelopSettings develop;
  develop.exposure = 0.25 + (i % 7) * 0.1;
  develop.hsl.blue.saturation = i % 40;
  return AdobeCameraRawXMP::plan(ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 4000.0 + i, -10},
                                 PhotoCropGeometry::edges(0.1, 0.05, 0.9, 0.95, -2.5, 0), false, false,
                                 develop);
}

void writeCase(const fs::path& root, int count) {
  const fs::path ours = root / "ours";
  const fs::path theirs = root / "exiftool";
  fs::create_directories(ours);
  fs::create_directories(theirs);
  const auto start = Clock::now();
  AtomicFileBatch batch;
  for (int i = 0; i < count; ++i) {
    batch.add(ours / fmt::format("IMG_{:04}.xmp", i), AdobeCameraRawXMP::sidecarXML(planFor(i)));
  }
  if (!batch.commit()) std::fprintf(stderr, "write failed\n");
  const double oursMs = ms(Clock::now() - start);

  const fs::path each = root / "each";
  fs::create_directories(each);
  const auto eachStart = Clock::now();
  for (int i = 0; i < count; ++i) {
    if (!FileSystem::writeAtomically(each / fmt::format("IMG_{:04}.xmp", i),
                                     AdobeCameraRawXMP::sidecarXML(planFor(i))))
      std::fprintf(stderr, "write failed\n");
  }
  const double eachMs = ms(Clock::now() - eachStart);

  std::ofstream arguments(root / "args.txt");
  for (int i = 0; i < count; ++i) {
    const auto plan = planFor(i);
    arguments
        << "-o\n"
        << (theirs / fmt::format("IMG_{:04}.xmp", i)).string() << "\n"
        << "-XMP-crs:HasSettings=True\n-XMP-crs:WhiteBalance=Custom\n"
        << "-XMP-crs:ColorTemperature=" << static_cast<long>(*plan.temperatureKelvin)
        << "\n-XMP-crs:Tint=-10\n"
        << "-XMP-crs:Exposure2012=" << plan.develop->exposure << "\n"
        << "-XMP-crs:SaturationAdjustmentBlue=" << plan.develop->hsl.blue.saturation << "\n"
        << "-XMP-crs:HasCrop=True\n-XMP-crs:CropLeft=0.1\n-XMP-crs:CropTop=0.05\n-XMP-crs:CropRight=0.9\n"
        << "-XMP-crs:CropBottom=0.95\n-XMP-crs:CropAngle=-2.5\n-XMP-crs:AlreadyApplied=False\n-execute\n";
  }
  arguments.close();
  const double toolMs = timed(fmt::format("exiftool -q -@ '{}'", (root / "args.txt").string()));
  std::printf("case=write count=%d ours_ms=%.1f exiftool_ms=%.1f ratio=%.3f target=0.5\n", count, oursMs,
              toolMs, oursMs / toolMs);
  std::printf("case=write_each count=%d ours_ms=%.1f exiftool_ms=%.1f ratio=%.3f\n", count, eachMs, toolMs,
              eachMs / toolMs);

  const auto readStart = Clock::now();
  std::size_t found = 0;
  for (int i = 0; i < count; ++i) {
    auto text = FileSystem::readTextFile(ours / fmt::format("IMG_{:04}.xmp", i));
    if (text && AdobeCameraRawXMP::TypedSettings::from(*text).crop) ++found;
  }
  const double readMs = ms(Clock::now() - readStart);
  const double toolReadMs = timed(fmt::format("exiftool -fast -j '{}'", ours.string()));
  std::printf("case=read count=%d found=%zu ours_ms=%.1f exiftool_ms=%.1f ratio=%.3f target=0.1\n", count,
              found, readMs, toolReadMs, readMs / toolReadMs);
}

constexpr int kPatchRounds = 9;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void patchCase(const fs::path& root) {
  const fs::path ours = root / "ours.tif";
  const fs::path theirs = root / "theirs.tif";
  if (std::system(fmt::format("convert -size 640x480 xc:gray '{}'", ours.string()).c_str()) != 0) return;
  fs::copy_file(ours, theirs);
  const auto patch = AdobeCameraRawMetadataWriter::Patch::from(planFor(1));
  std::vector<double> oursRuns, toolRuns;
  const auto runOurs = [&] {
    const auto start = Clock::now();
    const auto applied = AdobeCameraRawMetadataWriter::apply(patch, ours);
    oursRuns.push_back(ms(Clock::now() - start));
    if (!applied) std::fprintf(stderr, "patch failed: %s\n", applied.error().technicalSummary().c_str());
  };
  const auto runTool = [&] {
    toolRuns.push_back(
        timed(fmt::format(
            "exiftool -overwrite_original -q -q -XMP-crs:HasSettings=True -XMP-crs:HasCrop=True "
            "-XMP-crs:CropLeft=0.1 -XMP-crs:CropTop=0.05 -XMP-crs:CropRight=0.9 -XMP-crs:CropBottom=0.95 "
            "-XMP-crs:CropAngle=-2.5 -XMP-crs:AlreadyApplied=False -XMP-crs:WhiteBalance=Custom "
            "-XMP-crs:Temperature=4001 -XMP-crs:ColorTemperature=4001 -XMP-crs:Tint=-10 '{}'",
            theirs.string())) +
        timed(fmt::format(
            "exiftool -j -n -XMP-crs:HasCrop -XMP-crs:CropLeft -XMP-crs:CropTop -XMP-crs:CropRight "
            "-XMP-crs:CropBottom -XMP-crs:CropAngle '{}'",
            theirs.string())));
  };
  // The side that goes first in a round alternates: whichever runs second finds Perl's modules and the
  // file's pages warmer, a bias of a few percent on a loaded machine.
  for (int round = 0; round < kPatchRounds; ++round) {
    if (round % 2 == 0) {
      runOurs();
      runTool();
    } else {
      runTool();
      runOurs();
    }
  }
  const double oursMs = median(oursRuns), toolMs = median(toolRuns);
  std::printf("case=patch rounds=%d ours_ms=%.1f exiftool_ms=%.1f ratio=%.3f target=1.1\n", kPatchRounds,
              oursMs, toolMs, oursMs / toolMs);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  const fs::path root = fs::temp_directory_path() / fmt::format("kelmora-sidecar-bench-{}", ::getpid());
  fs::create_directories(root);
  writeCase(root, count);
  patchCase(root);
  fs::remove_all(root);
  return 0;
}
