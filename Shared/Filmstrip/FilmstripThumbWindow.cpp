/*
 * Works out which thumbnails are wanted around the visible part of the strip and sorts them into
 * work: a window of positions becomes a set of IDs, and that set filters new requests, queued
 * entries and what is retained. Sets serve for membership tests and lose display order, so the
 * functions that return a display-ordered list walk the ordered IDs again. State such as the
 * queue, the cache and the running decodes belongs to the caller and arrives as arguments on each
 * call.
 */
#include "Shared/Filmstrip/FilmstripThumbWindow.hpp"

#include <algorithm>

namespace kelmora::FilmstripThumbWindow {

namespace {

// Both bounds are inclusive and must already lie inside the list, because the indexing is
// unchecked. A lower bound above the upper one gives an empty set.
std::set<std::string> span(const std::vector<std::string>& orderedIDs, std::ptrdiff_t lower,
                           std::ptrdiff_t upper) {
  std::set<std::string> result;
  for (std::ptrdiff_t i = lower; i <= upper; ++i) result.insert(orderedIDs[static_cast<std::size_t>(i)]);
  return result;
}

}  // namespace

std::set<std::string> desiredPhotoIDs(const std::vector<std::string>& orderedIDs, int firstIndex,
                                      int visibleCount) {
  const auto n = static_cast<std::ptrdiff_t>(orderedIDs.size());
  if (n == 0 || visibleCount <= 0) return {};
  const std::ptrdiff_t first = std::clamp<std::ptrdiff_t>(firstIndex, 0, n - 1);
  // With 20 photos, firstIndex 10 and visibleCount 5, the window is 10 to 14 and the margin of 4
  // widens it to 6 to 18. Near an end the window is cut, not shifted.
  const std::ptrdiff_t last = std::min<std::ptrdiff_t>(first + visibleCount - 1, n - 1);
  return span(orderedIDs, std::max<std::ptrdiff_t>(first - margin, 0), std::min(last + margin, n - 1));
}

std::set<std::string> desiredIDs(const std::vector<std::string>& orderedIDs,
                                 const std::set<std::string>& visibleIDs, int widen) {
  if (orderedIDs.empty() || visibleIDs.empty()) return {};
  std::ptrdiff_t lo = -1, hi = -1;
  for (std::size_t i = 0; i < orderedIDs.size(); ++i) {
    if (!visibleIDs.contains(orderedIDs[i])) continue;
    if (lo < 0) lo = static_cast<std::ptrdiff_t>(i);
    hi = static_cast<std::ptrdiff_t>(i);
  }
  // None of the visible IDs is in this order. Going on with both ends at -1 and a widening of 4
  // would wrongly want positions 0 to 3.
  if (lo < 0) return {};
  const std::ptrdiff_t m = std::max(widen, 0);
  const auto n = static_cast<std::ptrdiff_t>(orderedIDs.size());
  return span(orderedIDs, std::max<std::ptrdiff_t>(lo - m, 0), std::min(hi + m, n - 1));
}

std::vector<std::string> requestIDs(const std::vector<std::string>& orderedIDs,
                                    const std::set<std::string>& desired, const std::set<std::string>& ready,
                                    const std::set<std::string>& inFlight,
                                    const std::set<std::string>& previouslyDesired) {
  std::vector<std::string> result;
  for (const auto& id : orderedIDs) {
    // An ID that was already desired is skipped even when it has neither a bitmap nor a running
    // decode; orphanedOnScreenIDs can pick such a photo up while it is on screen.
    if (desired.contains(id) && !ready.contains(id) && !inFlight.contains(id) &&
        !previouslyDesired.contains(id))
      result.push_back(id);
  }
  return result;
}

std::vector<std::string> keptQueuedIDs(const std::vector<std::string>& queued,
                                       const std::set<std::string>& desired) {
  std::vector<std::string> result;
  for (const auto& id : queued)
    if (desired.contains(id)) result.push_back(id);
  return result;
}

// The union keeps an on-screen photo even when it lies outside the desired window.
std::set<std::string> retainedIDs(const std::set<std::string>& desired,
                                  const std::set<std::string>& onScreen) {
  std::set<std::string> result = desired;
  result.insert(onScreen.begin(), onScreen.end());
  return result;
}

std::set<std::string> orphanedOnScreenIDs(const std::set<std::string>& onScreen,
                                          const std::set<std::string>& cached,
                                          const std::set<std::string>& queued,
                                          const std::set<std::string>& inFlight) {
  std::set<std::string> result;
  for (const auto& id : onScreen)
    if (!cached.contains(id) && !queued.contains(id) && !inFlight.contains(id)) result.insert(id);
  return result;
}

std::vector<std::string> prioritized(const std::vector<std::string>& queue,
                                     const std::vector<std::string>& onScreenOrdered) {
  const std::set<std::string> queued(queue.begin(), queue.end());
  std::vector<std::string> result;
  std::set<std::string> taken;
  for (const auto& id : onScreenOrdered) {
    // The insert result drops repeats in the on-screen list. Queue a, b, c, d with d, x, b on
    // screen gives d, b, a, c; x is ignored because it was never queued.
    if (queued.contains(id) && taken.insert(id).second) result.push_back(id);
  }
  for (const auto& id : queue)
    if (!taken.contains(id)) result.push_back(id);
  return result;
}

std::vector<std::string> warmupIDs(const std::vector<std::string>& orderedIDs, int centerIndex, int limit) {
  const auto n = static_cast<std::ptrdiff_t>(orderedIDs.size());
  if (n == 0 || limit < 1) return {};
  const std::ptrdiff_t centre = std::clamp<std::ptrdiff_t>(centerIndex, 0, n - 1);
  const auto wanted = static_cast<std::size_t>(std::min<std::ptrdiff_t>(n, limit));
  std::vector<std::string> result{orderedIDs[static_cast<std::size_t>(centre)]};
  // With 6 photos, centre 1 and limit 5 the positions are 1, 2, 0, 3, 4: once one side runs out,
  // the other supplies the rest.
  for (std::ptrdiff_t k = 1; result.size() < wanted; ++k) {
    const bool after = centre + k < n, before = centre - k >= 0;
    if (!after && !before) break;
    if (after) result.push_back(orderedIDs[static_cast<std::size_t>(centre + k)]);
    // The size is tested again because the later photo may just have filled the last place.
    if (before && result.size() < wanted) result.push_back(orderedIDs[static_cast<std::size_t>(centre - k)]);
  }
  result.resize(std::min(result.size(), wanted));
  return result;
}

FilmstripSortWindowPlan sortPlan(const std::vector<std::string>& orderedIDs, int firstIndex, int visibleCount,
                                 const std::set<std::string>& cachedIDs) {
  const auto wanted = desiredPhotoIDs(orderedIDs, firstIndex, visibleCount);
  FilmstripSortWindowPlan plan;
  // Walking the display order restores the sequence that the wanted set, sorted by ID, does not
  // have. Each wanted photo lands in the window and in exactly one of the other two lists.
  for (const auto& id : orderedIDs) {
    if (!wanted.contains(id)) continue;
    plan.visibleWindow.push_back(id);
    (cachedIDs.contains(id) ? plan.ramHits : plan.requests).push_back(id);
  }
  return plan;
}

}  // namespace kelmora::FilmstripThumbWindow
