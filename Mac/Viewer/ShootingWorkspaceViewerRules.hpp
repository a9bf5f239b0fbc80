#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/ImageIO/ImageBitmap.hpp"

namespace kelmora {

// The viewer's small rules and tunables. Pure; any thread.
namespace ShootingWorkspaceViewerRules {

inline constexpr std::int64_t screenMaxEdge = 3200;
inline constexpr std::int64_t selectionJPEGMaxPixel = 512;
inline constexpr std::int64_t videoPosterMaxPixel = 360;
inline constexpr std::size_t viewerJPEGLimit = 24;
inline constexpr std::size_t previewCacheKeep = 5;
inline constexpr std::string_view versionExternalToken = "version-external";
inline constexpr std::chrono::milliseconds pressureResumeDelay{2500};
inline constexpr double nativeAdequateFraction = 0.9;

// By the lower-cased extension of the last path component.
bool isRawPath(const std::filesystem::path& path);
bool isVideoPath(const std::filesystem::path& path);
// The larger of the bitmap's sides; 0 for none.
std::int64_t longEdge(const ImageBitmapRef& bitmap);
// At most the last `count` characters of the text (whole UTF-8 sequences).
std::string lastCharacters(std::string_view text, std::size_t count);
// Whether a bitmap of `bitmapLongEdge` shows an original of `originalLongEdge` (upright) at native
// resolution: 90 % of it, and for originals above the screen limit more than the screen limit.
bool isNativeResolution(std::int64_t bitmapLongEdge, std::int64_t originalLongEdge);
// A file's upright size from its stored size and EXIF orientation, each side at least 1.
std::pair<std::int64_t, std::int64_t> orientedSize(std::int64_t width, std::int64_t height, int orientation);

}  // namespace ShootingWorkspaceViewerRules

}  // namespace kelmora
