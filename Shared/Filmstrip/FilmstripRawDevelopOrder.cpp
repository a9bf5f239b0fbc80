/*
 * Gives each pending develop a rank of group, place and sequence, and keeps the lowest in a single
 * pass, so the queue needs no sorting and is left unchanged.
 */
#include "Shared/Filmstrip/FilmstripRawDevelopOrder.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

namespace kelmora::FilmstripRawDevelopOrder {

std::optional<std::size_t> nextIndex(const std::vector<Pending>& pending,
                                     const std::vector<std::string>& orderedIDs, int viewportFirst,
                                     int viewportCount) {
  if (pending.empty()) return std::nullopt;
  std::map<std::string, std::int64_t> position;
  // `emplace` keeps the first position of an ID that occurs twice.
  for (std::size_t i = 0; i < orderedIDs.size(); ++i) position.emplace(orderedIDs[i], i);
  const auto n = static_cast<std::int64_t>(orderedIDs.size());
  // The visible index range, as the viewport window computes it.
  std::optional<std::pair<std::int64_t, std::int64_t>> visible;
  if (viewportCount > 0 && n > 0) {
    const std::int64_t lower = std::clamp<std::int64_t>(viewportFirst, 0, n - 1);
    // The range is inclusive and cut at the last item: first 8 and count 5 of 10 items give 8 to
    // 9.
    visible.emplace(lower, std::min<std::int64_t>(lower + viewportCount - 1, n - 1));
  }
  std::int64_t centre = 0;
  if (n > 0 && viewportCount > 0 && viewportFirst >= 0 && viewportFirst < n)
    centre = std::min<std::int64_t>(viewportFirst + viewportCount / 2, n - 1);

  std::optional<std::size_t> best;
  std::tuple<int, std::int64_t, std::int64_t> bestRank{};
  for (std::size_t i = 0; i < pending.size(); ++i) {
    // This starting rank stays for a photo missing from `orderedIDs`, which puts it behind the
    // listed ones.
    std::tuple<int, std::int64_t, std::int64_t> rank{2, 0, pending[i].sequence};
    if (const auto it = position.find(pending[i].photoID); it != position.end()) {
      const std::int64_t p = it->second;
      // Doubling the distance leaves room for the tie-break: around centre 10, photo 12 ranks 4
      // and photo 8 ranks 5.
      if (visible && p >= visible->first && p <= visible->second)
        rank = {0, p, pending[i].sequence};
      else
        rank = {1, 2 * std::abs(p - centre) + (p < centre ? 1 : 0), pending[i].sequence};
    }
    // The strict comparison keeps the earlier entry when two ranks are equal.
    if (!best || rank < bestRank) {
      best = i;
      bestRank = rank;
    }
  }
  return best;
}

}  // namespace kelmora::FilmstripRawDevelopOrder
