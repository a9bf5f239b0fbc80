#pragma once
// Names of converted files: the default output name, collision names and the converter's temporary names.

#include <cstdint>
#include <string>
#include <string_view>

#include "Shared/Conversion/ImageConvertOptions.hpp"

namespace kelmora {

namespace ImageConvertNaming {

inline constexpr std::string_view kTemporaryPrefix = "kelmora-convert-";
inline constexpr std::string_view kTemporarySuffix = ".tmp";

// The source name without its last extension ("image" when nothing is left), a dot and the format's
// extension: IMG_0001.HEIC as JPEG gives IMG_0001.jpg.
std::string destinationFilename(std::string_view sourceFilename, ImageConvertOutputFormat format);

// The n-th collision name (n >= 2): base "-" n and the last extension: photo.jpg -> photo-2.jpg,
// scan -> scan-2, archive.tar.gz -> archive.tar-2.gz.
std::string collisionName(std::string_view filename, std::uint64_t n);

// "kelmora-convert-" + the UUID text + ".tmp".
std::string temporaryName(std::string_view uuidText);

// Starts with the prefix, ends with ".tmp", does not start with ".". Only such names are ever deleted by
// the publication.
bool isConverterTemporaryName(std::string_view filename);

// Whether a caller-planned file name can be used as one entry of the destination folder: not empty, not
// "." or "..", no "/" and no NUL. Anything else would let the name reach outside the folder.
bool isSinglePathComponent(std::string_view filename);

}  // namespace ImageConvertNaming

}  // namespace kelmora
