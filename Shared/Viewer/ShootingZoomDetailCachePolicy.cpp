/*
 * Decides whether crop detail can be reused or rendered from the source at hand, by comparing
 * sizes, cache keys and edit tokens. Tokens that differ as text can still match through the
 * develop part that ShootingViewerEditRevision extracts, so a change outside that part need not
 * discard the detail. Requests to render pass on to ShootingViewerRenderFlightPolicy, which
 * refuses duplicates.
 */
#include "Shared/Viewer/ShootingZoomDetailCachePolicy.hpp"

#include "Shared/Viewer/ShootingViewerEditRevision.hpp"
#include "Shared/Viewer/ShootingViewerPresentationPolicy.hpp"
#include "Shared/Viewer/ShootingViewerSizeRules.hpp"

namespace kelmora::ShootingZoomDetailCachePolicy {

namespace {
// Both develop parts exist and are equal (even when empty).
bool sameDevelopState(std::string_view a, std::string_view b) {
  const auto da = ShootingViewerEditRevision::developToken(a);
  const auto db = ShootingViewerEditRevision::developToken(b);
  return da && db && *da == *db;
}
}  // namespace

std::int64_t estimatedBytes(std::int64_t width, std::int64_t height) {
  return ShootingViewerSizeRules::rgbaBytes(width, height);
}

// The revision and the edge are both part of the key, so a new edit or size never finds an older
// entry. Photo "p1" with revision "r7" and edge 2048 gives "p1|r7|e2048".
std::string cacheKey(std::string_view photoID, std::int64_t maxEdge, std::string_view contentRevision) {
  return std::string(photoID) + "|" + std::string(contentRevision) + "|e" + std::to_string(maxEdge);
}

// A larger detail can serve a smaller need, never the reverse. An edge of zero or less on either
// side refuses.
bool shouldReuse(std::int64_t existingEdge, std::int64_t requiredEdge) {
  return existingEdge > 0 && requiredEdge > 0 && existingEdge >= requiredEdge;
}

bool mayBindSourceToRevision(const std::optional<std::string>& sourceEditToken,
                             std::string_view contentRevision) {
  if (!sourceEditToken || sourceEditToken->empty() || contentRevision.empty()) return false;
  const std::string& source = *sourceEditToken;
  if (contentRevision == source) return true;
  // The source may be the last part of a longer revision. The separator test keeps a partial word
  // from matching: source "ab" fits "x|ab" but not "xab".
  if (contentRevision.size() > source.size() && contentRevision.ends_with(source) &&
      contentRevision[contentRevision.size() - source.size() - 1] == '|') {
    return true;
  }
  const auto a = ShootingViewerEditRevision::developToken(source);
  const auto b = ShootingViewerEditRevision::developToken(contentRevision);
  // Empty develop parts do not match here, whereas sameDevelopState accepts them, because two
  // sources without develop content say nothing about belonging together.
  return a && b && *a == *b && !a->empty();
}

bool mayRasterizeFromSource(const std::optional<std::string>& sourceEditToken,
                            std::string_view contentRevision) {
  if (contentRevision.empty()) return false;
  // A source without a token may still be drawn from, although mayBindSourceToRevision would
  // refuse it. Only a token that is known and does not match blocks drawing.
  if (!sourceEditToken || sourceEditToken->empty()) return true;
  return mayBindSourceToRevision(sourceEditToken, contentRevision);
}

bool mayUseCachedDetail(const std::optional<std::string>& storedSourceEditToken,
                        const std::optional<std::string>& expectedSourceEditToken) {
  if (!storedSourceEditToken || storedSourceEditToken->empty()) return false;
  if (!expectedSourceEditToken || expectedSourceEditToken->empty()) return false;
  if (*storedSourceEditToken == *expectedSourceEditToken) return true;
  return sameDevelopState(*storedSourceEditToken, *expectedSourceEditToken);
}

// Equal cache keys are not enough: the source tokens must be known on both sides and agree, in
// full or in their develop part, since the key does not contain the source token as a field of its
// own.
bool mayReuseLocalDetail(std::string_view existingCacheKey, std::string_view requiredCacheKey,
                         std::int64_t existingEdge, std::int64_t requiredEdge,
                         std::string_view existingSourceToken, std::string_view requiredSourceToken) {
  if (existingCacheKey.empty() || existingCacheKey != requiredCacheKey) return false;
  if (requiredEdge <= 0 || existingEdge <= 0 || existingEdge < requiredEdge) return false;
  if (existingSourceToken.empty() || requiredSourceToken.empty()) return false;
  if (existingSourceToken == requiredSourceToken) return true;
  return sameDevelopState(existingSourceToken, requiredSourceToken);
}

bool shouldEnqueueCropRender(const std::optional<ShootingViewerRenderFlight>& inFlight,
                             std::string_view requestedKey, std::int64_t currentToken) {
  return ShootingViewerRenderFlightPolicy::shouldEnqueue(inFlight, requestedKey, currentToken);
}

}  // namespace kelmora::ShootingZoomDetailCachePolicy
