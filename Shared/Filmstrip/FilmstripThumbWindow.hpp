#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace kelmora {

// For a new sort order: which wanted thumbnails can be shown at once and which must be requested.
struct FilmstripSortWindowPlan {
  std::vector<std::string> visibleWindow;  // the wanted IDs in display order
  std::vector<std::string> ramHits;        // those whose bitmap is in memory
  std::vector<std::string> requests;       // the rest
  friend bool operator==(const FilmstripSortWindowPlan&, const FilmstripSortWindowPlan&) = default;
};

// Which filmstrip thumbnails are wanted around the visible window, which go out as new requests and in
// which order. `orderedIDs` are the photo IDs of the filmstrip as shown, in display order. Pure.
namespace FilmstripThumbWindow {

// Photos wanted on each side of the visible window.
inline constexpr int margin = 4;

// The visible window [first, first + visibleCount) widened by `margin` on both sides; empty for an empty
// filmstrip or a count below 1. A first index beyond the end counts as the last photo.
std::set<std::string> desiredPhotoIDs(const std::vector<std::string>& orderedIDs, int firstIndex,
                                      int visibleCount);
// The span from the first to the last ordered position of any ID in `visibleIDs`, widened by `margin`
// (a negative margin counts as 0).
std::set<std::string> desiredIDs(const std::vector<std::string>& orderedIDs,
                                 const std::set<std::string>& visibleIDs, int margin);
// The desired IDs in display order that are neither ready, in flight nor desired before.
std::vector<std::string> requestIDs(const std::vector<std::string>& orderedIDs,
                                    const std::set<std::string>& desired, const std::set<std::string>& ready,
                                    const std::set<std::string>& inFlight,
                                    const std::set<std::string>& previouslyDesired);
// The queued IDs, in queue order, that are still desired.
std::vector<std::string> keptQueuedIDs(const std::vector<std::string>& queued,
                                       const std::set<std::string>& desired);
std::set<std::string> retainedIDs(const std::set<std::string>& desired,
                                  const std::set<std::string>& onScreen);
// onScreen minus cached, queued and in flight.
std::set<std::string> orphanedOnScreenIDs(const std::set<std::string>& onScreen,
                                          const std::set<std::string>& cached,
                                          const std::set<std::string>& queued,
                                          const std::set<std::string>& inFlight);
// The queued IDs of `onScreenOrdered` first, in on-screen order, then the rest in queue order.
std::vector<std::string> prioritized(const std::vector<std::string>& queue,
                                     const std::vector<std::string>& onScreenOrdered);
// Up to `limit` IDs spreading out from the centre (clamped into the list): the centre, then one further
// after and one further before, alternately; at equal distance the later photo first.
std::vector<std::string> warmupIDs(const std::vector<std::string>& orderedIDs, int centerIndex, int limit);
FilmstripSortWindowPlan sortPlan(const std::vector<std::string>& orderedIDs, int firstIndex, int visibleCount,
                                 const std::set<std::string>& cachedIDs);

}  // namespace FilmstripThumbWindow

}  // namespace kelmora
