#pragma once

#include <optional>
#include <string_view>

namespace kelmora {

// What to do for one photo whose thumbnail a filmstrip cell asks for.
enum class FilmstripThumbSupply { deliverRAM, waitInFlight, waitQueued, request };

std::string_view rawValue(FilmstripThumbSupply supply);

namespace FilmstripThumbSupplyPlan {
// A bitmap in memory wins, then a running decode, then a queued one; otherwise a request.
FilmstripThumbSupply action(bool hasRAMBitmap, bool queued, bool inFlight);
}  // namespace FilmstripThumbSupplyPlan

}  // namespace kelmora
