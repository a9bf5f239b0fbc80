#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Adobe/AdobeCameraRawXMP.hpp"
#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Develop/ShootingDevelopSettings.hpp"

namespace kelmora {

// Writes Camera Raw settings into a photo file itself (for DNG copies, which carry them inside) by running
// ExifTool, and reads the tags back to check the write. There is no application package here: the tool is
// the packaged /usr/bin/exiftool and nothing found in a user-writable folder. Each call runs one process
// per tool run, with an absolute executable, an argument vector whose last element is the file's absolute
// path, a clean environment (a fixed PATH, LC_ALL=C.UTF-8, no HOME and no PERL* variables, so neither a
// user's Perl options nor an ExifTool config file can change what runs) and a time limit after which the
// tool is killed. Blocking; any thread but the main queue. Nothing is kept between calls.
namespace AdobeCameraRawMetadataWriter {

inline constexpr const char* packagedExifTool = "/usr/bin/exiftool";
inline constexpr std::chrono::seconds defaultTimeLimit{30};
inline constexpr double cropTolerance = 0.0001;

// Which tool to run and for how long; tests point it at a script of their own.
struct ToolSetup {
  std::filesystem::path exifTool = packagedExifTool;
  std::chrono::milliseconds timeLimit = defaultTimeLimit;
};

struct ResolvedTool {
  std::filesystem::path scriptURL;
  bool useSystemPerl = false;  // the packaged script is executed directly
  std::string source;          // "system:" and its path, for log lines
  bool operator==(const ResolvedTool&) const = default;
};

// What to write; an absent field writes nothing. With develop settings the eight basic values and the
// HSL mixer are written as the sidecar maps them, each value ExifTool keeps as an integer (every develop
// property but the exposure, and the tint) as the nearest whole number, and the properties of neutral
// channels that the file holds from an earlier edit are removed, so the copy's mixer is the program's.
// Without them the develop properties already in the file stay as they are.
struct Patch {
  std::optional<bool> hasSettings;
  std::optional<bool> hasCrop;  // "False" only without a crop; a crop always writes "True"
  std::optional<PhotoCropGeometry> crop;
  std::optional<bool> whiteBalanceAsShot;
  std::optional<std::int64_t> temperatureKelvin;  // with whiteBalanceAsShot false
  std::optional<double> tint;                     // with whiteBalanceAsShot false; written whole
  std::optional<bool> alreadyApplied;
  std::optional<ShootingDevelopSettings> develop;  // none, or not the identity once normalised

  // A manual temperature or tint that is not a number is left out.
  static Patch from(const AdobeCameraRawXMP::ExportPlan& plan);
  bool operator==(const Patch&) const = default;
};

struct WriterError {
  enum class Kind { processFailed, validationFailed, spawnFailed, exifToolMissing, notAFile };
  Kind kind = Kind::processFailed;
  std::int32_t status = 0;  // processFailed: the exit status (-1 when killed at the time limit)
  std::string standardError;
  std::string standardOutput;
  std::string message;  // validationFailed, spawnFailed

  // Fixed English texts, as ExifTool's own messages are English.
  std::string errorDescription() const;
  std::string technicalSummary() const;
  bool operator==(const WriterError&) const = default;
};

// What a write left out: the properties (crs names, e.g. "Temperature", "Contrast2012") that were
// written but not read back as written, or that were to be removed and are still there. Never a crop or
// settings flag: those fail the write.
struct AppliedPatch {
  std::vector<std::string> notWritten;
  bool operator==(const AppliedPatch&) const = default;
};

struct CropReadBack {
  std::optional<bool> hasCrop;
  std::optional<double> left, top, right, bottom, angle;
  bool operator==(const CropReadBack&) const = default;
};

// Doubles as the shortest text that reads back as the same double: 0.1, -2.5, 1.0, 0.0, 1e-05.
std::string shortestNumber(double value);
// The write's arguments for `path` (absolute), which comes last.
std::vector<std::string> writeArguments(const Patch& patch, const std::filesystem::path& path);

std::expected<ResolvedTool, WriterError> resolveExifTool(const ToolSetup& setup = {});
bool isExifToolAvailable(const ToolSetup& setup = {});
// The packaged tool stands for the one the application would carry.
bool isBundledExifToolAvailable(const ToolSetup& setup = {});

// Writes the patch into the file in place, then, in the same tool run, reads every tag back by name:
// validationFailed, naming what is missing, when a crop tag, HasSettings or AlreadyApplied did not land
// or an edge differs by the tolerance or more; the white balance and develop values that did not land
// are answered in `notWritten`. Nothing is rolled back.
std::expected<AppliedPatch, WriterError> apply(const Patch& patch, const std::filesystem::path& workingCopy,
                                               const ToolSetup& setup = {});
// The crop tags as stored, read by name (a missing tag is absent and shifts nothing). A number is read
// whether ExifTool prints it bare or, as it does past 16 decimals, as text.
std::expected<CropReadBack, WriterError> readCrop(const std::filesystem::path& file,
                                                  const ToolSetup& setup = {});

}  // namespace AdobeCameraRawMetadataWriter

}  // namespace kelmora
