#pragma once
// Which local files the converter accepts, and how internally named library files are shown.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

namespace ImageConvertStandaloneInput {

inline constexpr std::array<std::string_view, 10> extensions{"jpg",  "jpeg", "png",  "webp", "heic",
                                                             "heif", "tif",  "tiff", "gif",  "bmp"};
// The shooting model's RAW set.
inline constexpr std::array<std::string_view, 9> rawExtensions{"dng", "raw", "cr2", "cr3", "nef",
                                                               "arw", "raf", "orf", "rw2"};

// The lower-cased text after the last dot of the last path component; empty when there is none.
std::string lowercasedExtension(std::string_view nameOrPath);
// Accepted extension and not RAW.
bool isAllowedFilename(std::string_view nameOrPath);
bool isRawFilename(std::string_view nameOrPath);

}  // namespace ImageConvertStandaloneInput

namespace ImageConvertExportDisplayName {

// True when the last path component starts with a canonical UUID (either case).
bool isInternalStorageFilename(std::string_view nameOrPath);
// The camera's own file name: absent for empty input or an internal storage name.
std::optional<std::string> cameraOriginalIfPresent(const std::optional<std::string>& nameOrPath);

}  // namespace ImageConvertExportDisplayName

}  // namespace kelmora
