/*
 * Builds the names under which camera downloads are stored. A first name is made from prefix and
 * camera name, split once into stem and extension, and then recombined with a rising index to get
 * alternatives.
 */
#include "Mac/CameraTransfer/CameraDownloadNaming.hpp"

#include "Shared/Text/IncomingFileWriterSanitize.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora::CameraDownloadNaming {

namespace Sanitize = IncomingFileWriterSanitize;

std::optional<UUID> destinationIdentifier(std::string_view destinationID) {
  return UUID::parse(trimmingWhitespaceAndNewlines(destinationID));
}

std::optional<std::string> subfolder(const std::optional<std::string>& requested) {
  if (!requested) return std::nullopt;
  // Two dots anywhere are enough to drop the request, so "a..b" is ignored as well.
  std::string name = trimmingWhitespaceAndNewlines(*requested);
  // Ignored rather than refused: the photos still arrive, in the destination itself.
  if (name.find("..") != std::string::npos || !Sanitize::isSingleChildDirectoryName(name))
    return std::nullopt;
  return name;
}

std::string firstCandidate(const std::optional<std::string>& filenamePrefix,
                           const std::optional<std::string>& cameraName) {
  // Only the prefix is trimmed, and cleaning runs on the joined text so that it covers both parts:
  // " Trip_ " and "IMG_1.HEIC" go in as "Trip_IMG_1.HEIC".
  const std::string prefix = filenamePrefix ? trimmingWhitespaceAndNewlines(*filenamePrefix) : std::string();
  const std::string base = cameraName ? *cameraName : std::string(kUnnamedFile);
  return Sanitize::sanitizeFileName(prefix + base);
}

SplitName split(std::string_view first) {
  return {Sanitize::deletingPathExtension(first), Sanitize::pathExtension(first)};
}

// "IMG_1" with "heic" gives "IMG_1.heic" for index 1 and "IMG_1-2.heic" for index 2. The extension
// comes without its dot.
std::string candidate(std::string_view stem, std::string_view extension, int index) {
  std::string tail;
  if (index > 1) {
    tail.push_back('-');
    tail.append(std::to_string(index));
  }
  if (!extension.empty()) {
    tail.push_back('.');
    tail.append(extension);
  }
  // The tail is complete before the stem is fitted, so number and extension are kept whole.
  std::string name = Sanitize::fittingStem(stem, tail);
  name.append(tail);
  return name;
}

}  // namespace kelmora::CameraDownloadNaming
