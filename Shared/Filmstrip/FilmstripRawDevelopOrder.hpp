#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// Which pending RAW thumbnail develop runs next: visible photos from the top of the window down, then
// the others by distance from the window's centre (the later photo first at equal distance), then
// photos no longer shown; the older request wins a tie. Pure.
namespace FilmstripRawDevelopOrder {

struct Pending {
  std::string photoID;
  std::int64_t sequence = 0;  // increasing in queueing order
  friend bool operator==(const Pending&, const Pending&) = default;
};

std::optional<std::size_t> nextIndex(const std::vector<Pending>& pending,
                                     const std::vector<std::string>& orderedIDs, int viewportFirst,
                                     int viewportCount);

}  // namespace FilmstripRawDevelopOrder

}  // namespace kelmora
