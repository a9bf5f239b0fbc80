/*
 * Decides whether a prewarm pass may start, around which index it works and which photos it takes.
 * The centre index feeds the candidate search, which filters the warm-up order down to unfinished
 * RAW photos.
 */
#include "Shared/Filmstrip/FilmstripRawPrewarmPolicy.hpp"

#include <algorithm>

#include "Shared/Filmstrip/FilmstripThumbWindow.hpp"

namespace kelmora::FilmstripRawPrewarmPolicy {

bool mayStart(const Gate& gate) {
  return !gate.passInFlight && gate.visibleThumbDevelops == 0 && gate.fitPrefetchInFlight == 0 &&
         gate.viewerReady && gate.backgroundWorkAllowed;
}

int centerIndex(int viewportFirst, int viewportCount, std::optional<int> selectedIndex, int itemCount) {
  if (itemCount <= 0) return 0;
  // The window goes before the selection: first 10 and count 5 give centre 12. A negative first
  // counts as 0.
  if (viewportCount > 0 && viewportFirst < itemCount)
    return std::min(std::max(viewportFirst, 0) + viewportCount / 2, itemCount - 1);
  if (selectedIndex && *selectedIndex >= 0 && *selectedIndex < itemCount) return *selectedIndex;
  return 0;
}

std::vector<std::string> candidates(const std::vector<std::string>& orderedIDs, int centre,
                                    const std::function<bool(const std::string&)>& isRaw,
                                    const std::function<bool(const std::string&)>& isDone, int limit) {
  if (limit < 1) return {};
  std::vector<std::string> result;
  for (const auto& id :
       FilmstripThumbWindow::warmupIDs(orderedIDs, centre, static_cast<int>(orderedIDs.size()))) {
    // `isRaw` is asked first, so `isDone` runs for RAW photos only.
    if (!isRaw(id) || isDone(id)) continue;
    result.push_back(id);
    // Stopping at the limit spares the checks on the remaining photos.
    if (static_cast<int>(result.size()) >= limit) break;
  }
  return result;
}

// The same photo with another render key gets a different key.
std::string attemptKey(const std::string& photoID, const std::string& renderKey) {
  return photoID + "|" + renderKey;
}

}  // namespace kelmora::FilmstripRawPrewarmPolicy
