#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// Where a camera download of a save-to-folder session lands and under which name. The names come from
// a USB device and a phone, so each becomes one safe path component before it meets a folder; a name
// is claimed by a never-replace move with `candidate` as the rule, never probed first. Pure functions.
namespace CameraDownloadNaming {

// The name used when the camera gives the file none.
inline constexpr std::string_view kUnnamedFile = "photo.heic";

// The session's destination identifier, trimmed; none when it is not a UUID.
std::optional<UUID> destinationIdentifier(std::string_view destinationID);

// The subfolder below the destination, trimmed; none (the destination itself) when absent, blank, or
// anything but one plain folder name: "..", ".", "a/b", a backslash or a control character.
std::optional<std::string> subfolder(const std::optional<std::string>& requested);

// The first name to try: the trimmed prefix directly followed by the camera's name, made one safe file
// name ("Day/1_" + "IMG_7.HEIC" gives "Day_1_IMG_7.HEIC").
std::string firstCandidate(const std::optional<std::string>& filenamePrefix,
                           const std::optional<std::string>& cameraName);

// The `index`-th name to try (1, 2, ...) for the first candidate split into stem and extension (no dot;
// may be empty): "IMG.HEIC", "IMG-2.HEIC", "IMG-3.HEIC"; "CLIP", "CLIP-2". The stem is shortened so the
// name stays a safe component. Fits FileSystem::NamingRule.
std::string candidate(std::string_view stem, std::string_view extension, int index);

// The first candidate split the way `candidate` takes it.
struct SplitName {
  std::string stem;
  std::string extension;
};
SplitName split(std::string_view firstCandidate);

}  // namespace CameraDownloadNaming

}  // namespace kelmora
