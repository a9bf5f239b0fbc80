#include "Mac/Adobe/AdobeCameraRawMetadataWriter.hpp"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>

#include "Platform/Log/LogArgument.hpp"
#include "Platform/Log/Logger.hpp"
#include "Platform/Process/ChildProcess.hpp"
#include "Shared/Identity/AppBrand.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::AdobeCameraRawMetadataWriter {

namespace fs = std::filesystem;

namespace {

const Logger& adobeMetadata() {
  static const Logger* logger = new Logger(std::string(AppBrand::reverseDomainIdentifier), "AdobeMetadata");
  return *logger;
}

// All the tool's process sees of ours: no HOME (ExifTool would load a config file, Perl code, from
// there), no PERL5OPT, PERL5LIB or PERLLIB (they change which code the interpreter runs).
const std::vector<std::string>& toolEnvironment() {
  static const std::vector<std::string> environment = {"PATH=/usr/bin:/bin:/usr/sbin:/sbin",
                                                       "LC_ALL=C.UTF-8"};
  return environment;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::string validUtf8OrEmpty(std::string text) {
  return isValidUtf8(text) ? text : std::string();
}

std::string integerText(std::int64_t value) {
  char buffer[24];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc{} ? std::string(buffer, end) : std::string();
}

struct ToolOutput {
  int status = 0;
  std::string standardOutput;
  std::string standardError;
};

std::expected<ToolOutput, WriterError> run(const ResolvedTool& tool,
                                           const std::vector<std::string>& arguments,
                                           const ToolSetup& setup) {
  ChildProcessSpec spec;
  spec.executable = tool.scriptURL;
  spec.arguments = arguments;
  spec.environment = toolEnvironment();
  spec.workingDirectory = tool.scriptURL.parent_path();
  spec.timeout = setup.timeLimit;
  auto ran = ChildProcess::runProgram(spec);
  if (!ran) {
    const std::string description = std::strerror(ran.error());
    adobeMetadata().error("ExifTool spawn failed",
                          {logPublic("domain", std::string("posix")), logPublic("code", ran.error()),
                           logPublic("description", description)});
    WriterError error{WriterError::Kind::spawnFailed};
    error.message = description;
    return std::unexpected(error);
  }
  ToolOutput out;
  out.standardOutput = validUtf8OrEmpty(std::move(ran->standardOutput));
  out.standardError = validUtf8OrEmpty(std::move(ran->standardError));
  if (ran->timedOut) {
    // A hung tool is reported as a failed run, with a word of why beside what it had written.
    out.status = -1;
    out.standardError += (out.standardError.empty() ? "" : "\n") + std::string("killed after ") +
                         integerText(setup.timeLimit.count()) + " ms";
  } else if (ran->outputCut) {
    out.status = -1;
    out.standardError += (out.standardError.empty() ? "" : "\n") + std::string("output too large");
  } else {
    out.status = ran->exitCode;
  }
  return out;
}

WriterError processFailed(const ToolOutput& output) {
  WriterError error{WriterError::Kind::processFailed};
  error.status = output.status;
  error.standardError = output.standardError;
  error.standardOutput = output.standardOutput;
  return error;
}

std::optional<double> jsonNumber(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

std::expected<void, WriterError> validateCrop(const fs::path& file, const PhotoCropGeometry& expected,
                                              const ToolSetup& setup) {
  auto read = readCrop(file, setup);
  if (!read) return std::unexpected(read.error());
  if (read->hasCrop != true || !read->left || !read->top || !read->right || !read->bottom) {
    WriterError error{WriterError::Kind::validationFailed};
    error.message = "crop tags missing after write";
    return std::unexpected(error);
  }
  auto off = [](double a, double b) { return std::fabs(a - b) >= cropTolerance; };
  if (off(*read->left, expected.left) || off(*read->top, expected.top) || off(*read->right, expected.right) ||
      off(*read->bottom, expected.bottom)) {
    WriterError error{WriterError::Kind::validationFailed};
    error.message = "crop edges mismatch after write expected=L" + shortestNumber(expected.left) + "/T" +
                    shortestNumber(expected.top) + "/R" + shortestNumber(expected.right) + "/B" +
                    shortestNumber(expected.bottom) + " got=L" + shortestNumber(*read->left) + "/T" +
                    shortestNumber(*read->top) + "/R" + shortestNumber(*read->right) + "/B" +
                    shortestNumber(*read->bottom);
    return std::unexpected(error);
  }
  if (read->angle && std::fabs(*read->angle - expected.angleDegrees) > cropTolerance) {
    WriterError error{WriterError::Kind::validationFailed};
    error.message = "crop angle mismatch after write expected=" + shortestNumber(expected.angleDegrees) +
                    " got=" + shortestNumber(*read->angle);
    return std::unexpected(error);
  }
  return {};
}

}  // namespace

std::string WriterError::errorDescription() const {
  switch (kind) {
    case Kind::processFailed: {
      const auto text = trimmed(standardError);
      const std::string head = "ExifTool failed (exit " + integerText(status) + ")";
      return text.empty() ? head + "." : head + ": " + text;
    }
    case Kind::validationFailed:
      return "Metadata validation failed: " + message;
    case Kind::spawnFailed:
      return "Could not start ExifTool: " + message;
    case Kind::exifToolMissing:
      return "Bundled ExifTool was not found in the Kelmora app package.";
    case Kind::notAFile:
      return "Working copy file is missing.";
  }
  return {};
}

std::string WriterError::technicalSummary() const {
  switch (kind) {
    case Kind::processFailed:
      return "processFailed status=" + integerText(status) + " stderr=" + standardError +
             " stdout=" + standardOutput;
    case Kind::validationFailed:
      return "validationFailed " + message;
    case Kind::spawnFailed:
      return "spawnFailed " + message;
    case Kind::exifToolMissing:
      return "exifToolMissing";
    case Kind::notAFile:
      return "notAFile";
  }
  return {};
}

std::string shortestNumber(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  char buffer[64];
  const double magnitude = std::fabs(value);
  const bool exponent = magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16);
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value,
                    exponent ? std::chars_format::scientific : std::chars_format::fixed);
  if (error != std::errc{}) return {};
  std::string text(buffer, end);
  if (!exponent && text.find('.') == std::string::npos) text += ".0";
  return text;
}

Patch Patch::from(const AdobeCameraRawXMP::ExportPlan& plan) {
  Patch patch;
  patch.hasSettings = true;
  if (plan.crop) patch.hasCrop = true;
  patch.crop = plan.crop;
  const bool asShot = plan.whiteBalanceMode == ShootingWhiteBalance::Mode::asShot;
  patch.whiteBalanceAsShot = asShot;
  if (!asShot) {
    if (plan.temperatureKelvin && std::isfinite(*plan.temperatureKelvin))
      patch.temperatureKelvin = std::llround(*plan.temperatureKelvin);
    if (plan.tint && std::isfinite(*plan.tint)) patch.tint = plan.tint;
  }
  patch.alreadyApplied = false;
  return patch;
}

std::vector<std::string> writeArguments(const Patch& patch, const fs::path& path) {
  const std::string tag = "-XMP-crs:";
  auto word = [](bool value) { return std::string(value ? "True" : "False"); };
  std::vector<std::string> args = {"-overwrite_original", "-q", "-q"};
  if (patch.hasSettings) args.push_back(tag + "HasSettings=" + word(*patch.hasSettings));
  if (patch.crop) {
    const auto crop = patch.crop->normalized();
    args.push_back(tag + "HasCrop=True");
    args.push_back(tag + "CropLeft=" + shortestNumber(crop.left));
    args.push_back(tag + "CropTop=" + shortestNumber(crop.top));
    args.push_back(tag + "CropRight=" + shortestNumber(crop.right));
    args.push_back(tag + "CropBottom=" + shortestNumber(crop.bottom));
    args.push_back(tag + "CropAngle=" + shortestNumber(crop.angleDegrees));
  } else if (patch.hasCrop == false) {
    args.push_back(tag + "HasCrop=False");
  }
  if (patch.alreadyApplied) args.push_back(tag + "AlreadyApplied=" + word(*patch.alreadyApplied));
  if (patch.whiteBalanceAsShot == true) {
    args.push_back(tag + "WhiteBalance=As Shot");
  } else if (patch.whiteBalanceAsShot == false) {
    args.push_back(tag + "WhiteBalance=Custom");
    if (patch.temperatureKelvin) {
      args.push_back(tag + "Temperature=" + integerText(*patch.temperatureKelvin));
      args.push_back(tag + "ColorTemperature=" + integerText(*patch.temperatureKelvin));
    }
    // ExifTool holds Tint as an integer and refuses "12.5" or even "-10.0" (a warning the quiet flags
    // hide), which left the copy without its tint: it gets the whole number Camera Raw uses.
    if (patch.tint) args.push_back(tag + "Tint=" + integerText(std::llround(*patch.tint)));
  }
  args.push_back(path.string());
  return args;
}

std::expected<ResolvedTool, WriterError> resolveExifTool(const ToolSetup& setup) {
  std::error_code ec;
  const auto& script = setup.exifTool;
  if (!script.is_absolute() || !fs::is_regular_file(script, ec) || ::access(script.c_str(), X_OK) != 0)
    return std::unexpected(WriterError{WriterError::Kind::exifToolMissing});
  return ResolvedTool{script, false, "system:" + script.string()};
}

bool isExifToolAvailable(const ToolSetup& setup) {
  return resolveExifTool(setup).has_value();
}

bool isBundledExifToolAvailable(const ToolSetup& setup) {
  return isExifToolAvailable(setup);
}

std::expected<void, WriterError> apply(const Patch& patch, const fs::path& workingCopy,
                                       const ToolSetup& setup) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(workingCopy, ec)))
    return std::unexpected(WriterError{WriterError::Kind::notAFile});
  auto tool = resolveExifTool(setup);
  if (!tool) return std::unexpected(tool.error());
  const fs::path absolute = fs::absolute(workingCopy, ec);
  adobeMetadata().info("ACR metadata write",
                       {logPublic("tool", tool->source), logPublic("file", absolute.filename().string())});
  auto output = run(*tool, writeArguments(patch, absolute), setup);
  if (!output) return std::unexpected(output.error());
  if (output->status != 0) {
    adobeMetadata().error("ExifTool write failed",
                          {logPublic("status", output->status), logPublic("stderr", output->standardError)});
    return std::unexpected(processFailed(*output));
  }
  if (patch.crop) {
    auto valid = validateCrop(absolute, patch.crop->normalized(), setup);
    if (!valid) return valid;
  }
  adobeMetadata().info("ACR metadata write OK", {logPublic("file", absolute.filename().string())});
  return {};
}

std::expected<CropReadBack, WriterError> readCrop(const fs::path& file, const ToolSetup& setup) {
  auto tool = resolveExifTool(setup);
  if (!tool) return std::unexpected(tool.error());
  std::error_code ec;
  const fs::path absolute = fs::absolute(file, ec);
  // By name, not by line: a tag the file lacks must not move the next value into its place.
  auto output = run(*tool,
                    {"-j", "-n", "-XMP-crs:HasCrop", "-XMP-crs:CropLeft", "-XMP-crs:CropTop",
                     "-XMP-crs:CropRight", "-XMP-crs:CropBottom", "-XMP-crs:CropAngle", absolute.string()},
                    setup);
  if (!output) return std::unexpected(output.error());
  if (output->status != 0) return std::unexpected(processFailed(*output));
  const auto parsed = nlohmann::json::parse(output->standardOutput, nullptr, false);
  CropReadBack read;
  if (!parsed.is_array() || parsed.empty() || !parsed.front().is_object()) return read;
  const auto& tags = parsed.front();
  if (auto found = tags.find("HasCrop"); found != tags.end()) {
    if (found->is_boolean()) {
      read.hasCrop = found->get<bool>();
    } else if (found->is_number()) {
      read.hasCrop = found->get<double>() == 1;
    } else if (found->is_string()) {
      std::string word = found->get<std::string>();
      for (auto& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      read.hasCrop = word == "true" || word == "1";
    }
  }
  read.left = jsonNumber(tags, "CropLeft");
  read.top = jsonNumber(tags, "CropTop");
  read.right = jsonNumber(tags, "CropRight");
  read.bottom = jsonNumber(tags, "CropBottom");
  read.angle = jsonNumber(tags, "CropAngle");
  return read;
}

}  // namespace kelmora::AdobeCameraRawMetadataWriter
