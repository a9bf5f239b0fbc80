/*
 * Builds and checks file names as plain text, without looking at the disk. Output and collision
 * names split off the extension with the same helper, and temporary names are made and recognised
 * with the same two constants.
 */
#include "Shared/Conversion/ImageConvertNaming.hpp"

#include <fmt/format.h>

namespace kelmora::ImageConvertNaming {
namespace {

// Splits at the last dot; a name whose only dot is its first character has no extension.
std::pair<std::string_view, std::string_view> splitExtension(std::string_view name) {
  auto dot = name.rfind('.');
  // ".hidden" stays whole with no extension, while "photo." gives "photo" and an empty one.
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

std::string destinationFilename(std::string_view sourceFilename, ImageConvertOutputFormat format) {
  auto slash = sourceFilename.rfind('/');
  if (slash != std::string_view::npos) sourceFilename = sourceFilename.substr(slash + 1);
  auto [base, ext] = splitExtension(sourceFilename);
  // The base is empty only when nothing follows the last slash or the name itself is empty;
  // ".heic" keeps its whole name and becomes ".heic.jpg" as JPEG.
  std::string stem = base.empty() ? std::string("image") : std::string(base);
  return fmt::format("{}.{}", stem, pathExtension(format));
}

std::string collisionName(std::string_view filename, std::uint64_t n) {
  auto [base, ext] = splitExtension(filename);
  // A trailing dot is lost here: "photo." becomes "photo-2".
  if (ext.empty()) return fmt::format("{}-{}", base, n);
  return fmt::format("{}-{}.{}", base, n, ext);
}

std::string temporaryName(std::string_view uuidText) {
  return fmt::format("{}{}{}", kTemporaryPrefix, uuidText, kTemporarySuffix);
}

bool isConverterTemporaryName(std::string_view filename) {
  return !filename.starts_with('.') && filename.starts_with(kTemporaryPrefix) &&
         filename.ends_with(kTemporarySuffix);
}

bool isSinglePathComponent(std::string_view filename) {
  if (filename.empty() || filename == "." || filename == "..") return false;
  return filename.find('/') == std::string_view::npos && filename.find('\0') == std::string_view::npos;
}

}  // namespace kelmora::ImageConvertNaming
