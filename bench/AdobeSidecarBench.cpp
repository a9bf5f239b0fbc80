// Times the Camera Raw settings of a hand-off beside ExifTool doing the same work in the same run and
// folder, and prints one "case=<name> ..." line per figure with its ratio:
// - write: 1,000 sidecars (plan, packet, atomic write with fsync) through the batch the hand-off writes
//   its package's files with, beside one exiftool process creating the same 1,000 XMP files from one
//   argument file (target ratio <= 0.5); write_each, for comparison and without a target, writes each
//   sidecar alone (two journal commits each, the figure the batch exists to cut);
// - patch: one in-file patch with its read-back (one tool run in a clean environment: the write, then
//   the tags read back after -execute) beside one bare exiftool call with the same arguments on the
//   same file (target ratio <= 1.1); both taken nine times, the side that goes first alternating, and
//   compared by their medians, as one Perl start-up under a loaded machine varies by more than the
//   margin;
// - read: reading 1,000 packets beside `exiftool -fast -j` over them (target ratio <= 0.1);
// - handoff: the whole hand-off of a 24-megapixel DNG (48 MB, its raw image below a 1600-pixel preview)
//   with every edit (manual white balance, a 16:9 crop straightened by 14.5 degrees, every develop value
//   and three HSL channels): the copy, the in-file patch with its read-back, the preview and the
//   package's renames, median of five (target <= 1500 ms). Printed beside one exiftool write of the same
//   tags into a fresh copy of the same file (its copy not timed): a reference, not a like-for-like
//   figure, as it copies, reads back, previews and syncs nothing.
//
//   bench_AdobeSidecarBench [count]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Mac/Adobe/AdobeCameraRawMetadataWriter.hpp"
#include "Mac/Adobe/AdobeExternalEditHandoff.hpp"
#include "Platform/FileSystem/AtomicFileBatch.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/ProcessInfo/ProcessInfo.hpp"
#include "Shared/Adobe/AdobeCameraRawXMP.hpp"
#include "Shared/Adobe/AdobeCameraRawXMPReader.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"
#include "tests/Support/ImageIO/DngFixture.hpp"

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
  // ExifTool is a program, not a library this process could call: its one Perl start is spread over the
  // 1,000 files, and it syncs none of them where ours syncs each.
  std::printf(
      "case=write count=%d ours_ms=%.1f exiftool_ms=%.1f ratio=%.3f target=0.5 "
      "reference=unfair(one exiftool process for all files, its start included, no file synced)\n",
      count, oursMs, toolMs, oursMs / toolMs);
  std::printf(
      "case=write_each count=%d ours_ms=%.1f exiftool_ms=%.1f ratio=%.3f "
      "reference=unfair(as case=write)\n",
      count, eachMs, toolMs, eachMs / toolMs);

  const auto readStart = Clock::now();
  std::size_t found = 0;
  for (int i = 0; i < count; ++i) {
    auto text = FileSystem::readTextFile(ours / fmt::format("IMG_{:04}.xmp", i));
    if (text && AdobeCameraRawXMP::TypedSettings::from(*text).crop) ++found;
  }
  const double readMs = ms(Clock::now() - readStart);
  const double toolReadMs = timed(fmt::format("exiftool -fast -j '{}'", ours.string()));
  std::printf(
      "case=read count=%d found=%zu ours_ms=%.1f exiftool_ms=%.1f ratio=%.3f target=0.1 "
      "reference=unfair(one exiftool process, its start included, where ours reads in this process)\n",
      count, found, readMs, toolReadMs, readMs / toolReadMs);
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
  std::ofstream toolArguments(root / "patch-args.txt");
  for (const auto& argument : AdobeCameraRawMetadataWriter::writeArguments(patch, theirs))
    toolArguments << argument << "\n";
  toolArguments << "-execute\n-j\n-n\n-XMP-crs:all\n" << theirs.string() << "\n";
  toolArguments.close();
  const auto runTool = [&] {
    toolRuns.push_back(timed(fmt::format("/usr/bin/exiftool -@ '{}'", (root / "patch-args.txt").string())));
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
  std::printf(
      "case=patch rounds=%d ours_ms=%.1f exiftool_ms=%.1f ratio=%.3f target=1.1 "
      "reference=fair(one exiftool run with the same arguments on each side)\n",
      kPatchRounds, oursMs, toolMs, oursMs / toolMs);
}

constexpr int kHandoffRounds = 5;

ShootingDevelopSettings everyDevelopValue() {
  ShootingDevelopSettings s;
  s.exposure = 0.35;
  s.contrast = 28;
  s.highlights = -12;
  s.shadows = 15;
  s.whites = 18;
  s.blacks = -10;
  s.vibrance = 6;
  s.saturation = 1.5;
  s.hsl.red = {10, -20, 5};
  s.hsl.aqua = {0, 33, 0};
  s.hsl.magenta = {0, 0, -100};
  return s;
}

void handoffCase(const fs::path& root) {
  const fs::path container = root / "Shoot";
  fs::create_directories(container / "Originals");
  const fs::path preview = root / "preview.jpg";
  if (std::system(fmt::format("convert -size 1600x1067 gradient:red-blue -quality 90 '{}'", preview.string())
                      .c_str()) != 0)
    return;
  testing::RawFileOptions options;
  options.width = 6000;
  options.height = options.storedRows = 4000;
  options.layout = testing::RawLayout::rawInSubIFD;
  const auto jpeg = FileSystem::readFile(preview);
  if (!jpeg) return;
  options.previewJpeg.assign(jpeg->begin(), jpeg->end());
  const fs::path original = container / "Originals" / "IMG_0001.DNG";
  if (!FileSystem::writeAtomically(original, testing::dng(options))) return;

  LiveShootingSession session;
  session.sessionID = UUID::random();
  LiveShootingPhoto photo;
  photo.photoID = "p1";
  photo.sessionID = session.sessionID;
  photo.filename = photo.committedName = "IMG_0001.DNG";
  photo.storageState = LiveShootingStorageState::stored;
  session.photos.push_back(photo);
  session.whiteBalance = ShootingWhiteBalance{ShootingWhiteBalance::Mode::manual, 3000, 0};
  session.crops = std::map<std::string, PhotoCropGeometry>{
      {"p1", PhotoCropGeometry::edges(0.0921, 0.1577, 0.9079, 0.8423, 14.5, 0)}};
  session.developSettings = std::map<std::string, ShootingDevelopSettings>{{"p1", everyDevelopValue()}};
  (void)ShootingPhotoVersionEngine::migrateIfNeeded(session);

  std::vector<double> oursRuns, toolRuns;
  std::size_t transferred = 0;
  for (int round = 0; round < kHandoffRounds; ++round) {
    auto shooting = session;
    const auto start = Clock::now();
    const auto result = AdobeExternalEditHandoff::createLightroomVersion(container, shooting, photo, false,
                                                                         true, std::nullopt, std::nullopt);
    oursRuns.push_back(ms(Clock::now() - start));
    if (!result) {
      std::fprintf(stderr, "handoff failed: %s\n", result.error().technicalSummary().c_str());
      return;
    }
    transferred = result->compatibility.items.size() - result->compatibility.unsupportedNames().size();

    const fs::path theirs = root / "theirs.dng";
    fs::remove(theirs);
    fs::copy_file(original, theirs);
    const auto plan = AdobeCameraRawXMP::plan(*session.whiteBalance, session.crops->at("p1"), false, false,
                                              session.developSettings->at("p1"));
    std::ofstream arguments(root / "handoff-args.txt");
    for (const auto& argument : AdobeCameraRawMetadataWriter::writeArguments(
             AdobeCameraRawMetadataWriter::Patch::from(plan), theirs))
      arguments << argument << "\n";
    arguments.close();
    toolRuns.push_back(timed(fmt::format("/usr/bin/exiftool -@ '{}'", (root / "handoff-args.txt").string())));
  }
  const double oursMs = median(oursRuns), toolMs = median(toolRuns);
  std::printf(
      "case=handoff megapixels=24 rounds=%d rows_transferred=%zu ours_ms=%.1f exiftool_write_ms=%.1f "
      "ratio=%.3f target_ms=1500 reference=unfair(one exiftool write, no copy/read-back/preview/sync)\n",
      kHandoffRounds, transferred, oursMs, toolMs, oursMs / toolMs);
}

}  // namespace

int main(int argc, char** argv) {
  // The processors this process may run on (its affinity and cgroup quota), which its pools size to.
  std::printf("processors=%u\n", kelmora::ProcessInfo::activeProcessorCount());
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  const fs::path root = fs::temp_directory_path() / fmt::format("kelmora-sidecar-bench-{}", ::getpid());
  fs::create_directories(root);
  writeCase(root, count);
  patchCase(root);
  handoffCase(root);
  fs::remove_all(root);
  return 0;
}
