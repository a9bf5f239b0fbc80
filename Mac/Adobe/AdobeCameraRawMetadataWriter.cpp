#include "Mac/Adobe/AdobeCameraRawMetadataWriter.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>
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

// ExifTool prints a number with more than 16 decimals (the shortest form of many a computed crop edge)
// as a JSON string, to spare readers that cannot hold it: a number is taken from either form. Reading
// only bare numbers took such an edge for a missing tag and failed every hand-off of that crop.
std::optional<double> numberIn(const nlohmann::json& tags, const char* key) {
  const auto found = tags.find(key);
  if (found == tags.end()) return std::nullopt;
  if (found->is_number()) return found->get<double>();
  if (!found->is_string()) return std::nullopt;
  std::string_view text = found->get_ref<const std::string&>();
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A flag as ExifTool prints it: a JSON Boolean, or the number 1, or the text "true" or "1" in any case
// (any other text is false).
std::optional<bool> flagIn(const nlohmann::json& tags, const char* key) {
  const auto found = tags.find(key);
  if (found == tags.end()) return std::nullopt;
  if (found->is_boolean()) return found->get<bool>();
  if (found->is_number()) return found->get<double>() == 1;
  if (!found->is_string()) return std::nullopt;
  std::string word = found->get<std::string>();
  for (auto& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word == "true" || word == "1";
}

std::optional<std::string> textIn(const nlohmann::json& tags, const char* key) {
  const auto found = tags.find(key);
  if (found == tags.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

CropReadBack cropIn(const nlohmann::json& tags) {
  CropReadBack read;
  read.hasCrop = flagIn(tags, "HasCrop");
  read.left = numberIn(tags, "CropLeft");
  read.top = numberIn(tags, "CropTop");
  read.right = numberIn(tags, "CropRight");
  read.bottom = numberIn(tags, "CropBottom");
  read.angle = numberIn(tags, "CropAngle");
  return read;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

WriterError validationFailed(std::string message) {
  WriterError error{WriterError::Kind::validationFailed};
  error.message = std::move(message);
  return error;
}

// ExifTool keeps every develop property but the exposure as an integer and refuses a fraction for them
// with a warning the quiet flags hide, leaving the tag out; they are written as the nearest whole
// number, as the develop panel shows them.
constexpr std::string_view kRealDevelopKey = "Exposure2012";

// The develop tags of a patch with their texts; an empty text removes the tag.
std::vector<std::pair<std::string, std::string>> developTags(
    const std::optional<ShootingDevelopSettings>& develop) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [key, value] : AdobeCameraRawXMP::developValues(develop)) {
    out.emplace_back(key, key == kRealDevelopKey ? AdobeCameraRawXMP::formatNumber(value)
                                                 : integerText(std::llround(value)));
  }
  if (out.empty()) return out;
  // The mapping leaves a neutral channel out; in a file it would keep what an earlier edit put there.
  const auto settings = develop->normalized();
  for (auto channel : kShootingHSLChannels) {
    if (!settings.hsl[channel].isIdentity()) continue;
    const std::string colour(adobeSuffix(channel));
    for (const char* property : {"HueAdjustment", "SaturationAdjustment", "LuminanceAdjustment"})
      out.emplace_back(property + colour, std::string());
  }
  return out;
}

// The tags of the one file `-j -n` printed; an empty object when the output is not that.
nlohmann::json printedTags(const std::string& standardOutput) {
  const auto parsed = nlohmann::json::parse(standardOutput, nullptr, false);
  if (!parsed.is_array() || parsed.empty() || !parsed.front().is_object()) return nlohmann::json::object();
  return parsed.front();
}

// The arguments that read `tags` of `file` back by name, as JSON with numbers unformatted.
std::vector<std::string> readArguments(std::vector<std::string> tags, const fs::path& file) {
  tags.insert(tags.begin(), {"-j", "-n"});
  tags.push_back(file.string());
  return tags;
}

std::expected<void, WriterError> validateCrop(const CropReadBack& read, const PhotoCropGeometry& expected) {
  std::vector<std::string> missing;
  if (read.hasCrop != true) missing.emplace_back(read.hasCrop ? "HasCrop (False)" : "HasCrop");
  if (!read.left) missing.emplace_back("CropLeft");
  if (!read.top) missing.emplace_back("CropTop");
  if (!read.right) missing.emplace_back("CropRight");
  if (!read.bottom) missing.emplace_back("CropBottom");
  if (!missing.empty())
    return std::unexpected(validationFailed("crop tags missing after write: " + joined(missing)));
  auto off = [](double a, double b) { return std::fabs(a - b) >= cropTolerance; };
  if (off(*read.left, expected.left) || off(*read.top, expected.top) || off(*read.right, expected.right) ||
      off(*read.bottom, expected.bottom)) {
    return std::unexpected(
        validationFailed("crop edges mismatch after write expected=L" + shortestNumber(expected.left) + "/T" +
                         shortestNumber(expected.top) + "/R" + shortestNumber(expected.right) + "/B" +
                         shortestNumber(expected.bottom) + " got=L" + shortestNumber(*read.left) + "/T" +
                         shortestNumber(*read.top) + "/R" + shortestNumber(*read.right) + "/B" +
                         shortestNumber(*read.bottom)));
  }
  if (read.angle && std::fabs(*read.angle - expected.angleDegrees) > cropTolerance) {
    return std::unexpected(
        validationFailed("crop angle mismatch after write expected=" + shortestNumber(expected.angleDegrees) +
                         " got=" + shortestNumber(*read.angle)));
  }
  return {};
}

// Compares what a write left in the file with the patch.
std::expected<AppliedPatch, WriterError> validate(const Patch& patch, const nlohmann::json& tags) {
  if (patch.crop) {
    if (auto valid = validateCrop(cropIn(tags), patch.crop->normalized()); !valid)
      return std::unexpected(valid.error());
  }
  std::vector<std::string> flags;
  if (patch.hasSettings && flagIn(tags, "HasSettings") != patch.hasSettings)
    flags.emplace_back("HasSettings");
  if (!patch.crop && patch.hasCrop == false && flagIn(tags, "HasCrop") != false)
    flags.emplace_back("HasCrop");
  if (patch.alreadyApplied && flagIn(tags, "AlreadyApplied") != patch.alreadyApplied)
    flags.emplace_back("AlreadyApplied");
  if (!flags.empty())
    return std::unexpected(validationFailed("settings tags missing after write: " + joined(flags)));

  AppliedPatch applied;
  if (patch.whiteBalanceAsShot) {
    const char* word = *patch.whiteBalanceAsShot ? "As Shot" : "Custom";
    if (textIn(tags, "WhiteBalance") != word) applied.notWritten.emplace_back("WhiteBalance");
  }
  if (patch.whiteBalanceAsShot == false) {
    // ExifTool names the crs:Temperature property ColorTemperature.
    if (patch.temperatureKelvin &&
        numberIn(tags, "ColorTemperature") != static_cast<double>(*patch.temperatureKelvin))
      applied.notWritten.emplace_back("Temperature");
    if (patch.tint && numberIn(tags, "Tint") != static_cast<double>(std::llround(*patch.tint)))
      applied.notWritten.emplace_back("Tint");
  }
  for (const auto& [key, text] : developTags(patch.develop)) {
    if (text.empty()) {
      if (tags.contains(key)) applied.notWritten.push_back(key);
      continue;
    }
    double expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    const auto read = numberIn(tags, key.c_str());
    if (!read || std::fabs(*read - expected) > 1e-9 * std::max(1.0, std::fabs(expected)))
      applied.notWritten.push_back(key);
  }
  return applied;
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
  patch.develop = plan.develop;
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
  for (const auto& [key, text] : developTags(patch.develop)) args.push_back(tag + key + "=" + text);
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

std::expected<AppliedPatch, WriterError> apply(const Patch& patch, const fs::path& workingCopy,
                                               const ToolSetup& setup) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(workingCopy, ec)))
    return std::unexpected(WriterError{WriterError::Kind::notAFile});
  auto tool = resolveExifTool(setup);
  if (!tool) return std::unexpected(tool.error());
  const fs::path absolute = fs::absolute(workingCopy, ec);
  adobeMetadata().info("ACR metadata write",
                       {logPublic("tool", tool->source), logPublic("file", absolute.filename().string())});
  // The write, then (-execute starts a second command in the same process, a Perl start-up less than a
  // run of its own) every tag of the group read back by name: a value ExifTool refused is only a
  // warning, which the quiet flags hide, and must not pass for written.
  auto arguments = writeArguments(patch, absolute);
  arguments.emplace_back("-execute");
  for (auto& argument : readArguments({"-XMP-crs:all"}, absolute)) arguments.push_back(std::move(argument));
  auto output = run(*tool, arguments, setup);
  if (!output) return std::unexpected(output.error());
  if (output->status != 0) {
    adobeMetadata().error("ExifTool write failed",
                          {logPublic("status", output->status), logPublic("stderr", output->standardError)});
    return std::unexpected(processFailed(*output));
  }
  auto applied = validate(patch, printedTags(output->standardOutput));
  if (!applied) {
    adobeMetadata().error("ACR metadata validation failed", {logPublic("message", applied.error().message)});
    return applied;
  }
  if (!applied->notWritten.empty()) {
    adobeMetadata().error(
        "ACR metadata values not written",
        {logPublic("file", absolute.filename().string()), logPublic("tags", joined(applied->notWritten))});
  }
  adobeMetadata().info("ACR metadata write OK", {logPublic("file", absolute.filename().string())});
  return applied;
}

std::expected<CropReadBack, WriterError> readCrop(const fs::path& file, const ToolSetup& setup) {
  auto tool = resolveExifTool(setup);
  if (!tool) return std::unexpected(tool.error());
  std::error_code ec;
  // By name, not by line: a tag the file lacks must not move the next value into its place.
  auto output = run(*tool,
                    readArguments({"-XMP-crs:HasCrop", "-XMP-crs:CropLeft", "-XMP-crs:CropTop",
                                   "-XMP-crs:CropRight", "-XMP-crs:CropBottom", "-XMP-crs:CropAngle"},
                                  fs::absolute(file, ec)),
                    setup);
  if (!output) return std::unexpected(output.error());
  if (output->status != 0) return std::unexpected(processFailed(*output));
  return cropIn(printedTags(output->standardOutput));
}

}  // namespace kelmora::AdobeCameraRawMetadataWriter
