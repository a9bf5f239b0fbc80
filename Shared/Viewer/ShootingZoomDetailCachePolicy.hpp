#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Shared/Viewer/ShootingViewerPresentationRevision.hpp"

namespace kelmora {

// Limits, keys and binding rules of zoom detail bitmaps. Tokens compare as plain text, or by their
// develop parts (ShootingViewerEditRevision::developToken) where a rule says so. Pure; any thread.
namespace ShootingZoomDetailCachePolicy {

inline constexpr std::int64_t byteLimit = 402'653'184;  // 384 MiB
inline constexpr std::int64_t countLimit = 4;

std::int64_t estimatedBytes(std::int64_t width, std::int64_t height);
// "<photoID>|<contentRevision>|e<maxEdge>".
std::string cacheKey(std::string_view photoID, std::int64_t maxEdge, std::string_view contentRevision);
bool shouldReuse(std::int64_t existingEdge, std::int64_t requiredEdge);
bool mayBindSourceToRevision(const std::optional<std::string>& sourceEditToken,
                             std::string_view contentRevision);
bool mayRasterizeFromSource(const std::optional<std::string>& sourceEditToken,
                            std::string_view contentRevision);
bool mayUseCachedDetail(const std::optional<std::string>& storedSourceEditToken,
                        const std::optional<std::string>& expectedSourceEditToken);
bool mayReuseLocalDetail(std::string_view existingCacheKey, std::string_view requiredCacheKey,
                         std::int64_t existingEdge, std::int64_t requiredEdge,
                         std::string_view existingSourceToken, std::string_view requiredSourceToken);
bool shouldEnqueueCropRender(const std::optional<ShootingViewerRenderFlight>& inFlight,
                             std::string_view requestedKey, std::int64_t currentToken);

}  // namespace ShootingZoomDetailCachePolicy

}  // namespace kelmora
