#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// Which RAW photos around the visible filmstrip window a prewarm pass takes, and when it may start. Pure.
namespace FilmstripRawPrewarmPolicy {

inline constexpr int batchSize = 12;
inline constexpr double busyRetrySeconds = 1.0;

struct Gate {
  bool passInFlight = false;
  int visibleThumbDevelops = 0;
  int fitPrefetchInFlight = 0;
  bool viewerReady = false;
  bool backgroundWorkAllowed = false;
  friend bool operator==(const Gate&, const Gate&) = default;
};

bool mayStart(const Gate& gate);
// 0 for no items; the middle of the visible window when there is one, else the selected index when it is
// in range, else 0.
int centerIndex(int viewportFirst, int viewportCount, std::optional<int> selectedIndex, int itemCount);
// The warm-up spiral from the centre, keeping RAW photos not done yet, up to `limit`.
std::vector<std::string> candidates(const std::vector<std::string>& orderedIDs, int centerIndex,
                                    const std::function<bool(const std::string&)>& isRaw,
                                    const std::function<bool(const std::string&)>& isDone, int limit);
// "<photoID>|<renderKey>".
std::string attemptKey(const std::string& photoID, const std::string& renderKey);

}  // namespace FilmstripRawPrewarmPolicy

}  // namespace kelmora
