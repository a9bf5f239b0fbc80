#pragma once

#include <optional>
#include <string>

#include "Shared/Overview/ShootingHistoryLiveSummary.hpp"
#include "Shared/Text/StringCatalog.hpp"

namespace kelmora {

// The texts that name a batch of found photos: "one photo", "n photos", or, once Live Photos or videos
// are in it, "one item" / "n items" with a per-kind breakdown joined by " · ".
namespace LiveMediaCopy {

std::string readyLine(const StringCatalog& catalog, const LiveMediaCensus& census);
std::string transferLine(const StringCatalog& catalog, const LiveMediaCensus& census);
std::string transferredLine(const StringCatalog& catalog, const LiveMediaCensus& census);
// Absent for photos only.
std::optional<std::string> breakdown(const StringCatalog& catalog, const LiveMediaCensus& census);

}  // namespace LiveMediaCopy

}  // namespace kelmora
