/*
 * Picks one supply action for a photo from three flags and names actions as text; no state is
 * kept, so the answer is only as current as the flags passed in.
 */
#include "Shared/Filmstrip/FilmstripThumbSupplyPlan.hpp"

namespace kelmora {

std::string_view rawValue(FilmstripThumbSupply supply) {
  switch (supply) {
    case FilmstripThumbSupply::deliverRAM:
      return "deliverRAM";
    case FilmstripThumbSupply::waitInFlight:
      return "waitInFlight";
    case FilmstripThumbSupply::waitQueued:
      return "waitQueued";
    case FilmstripThumbSupply::request:
      return "request";
  }
  return "request";
}

FilmstripThumbSupply FilmstripThumbSupplyPlan::action(bool hasRAMBitmap, bool queued, bool inFlight) {
  if (hasRAMBitmap) return FilmstripThumbSupply::deliverRAM;
  // Tested before the queue, so a photo flagged both ways reports waitInFlight.
  if (inFlight) return FilmstripThumbSupply::waitInFlight;
  if (queued) return FilmstripThumbSupply::waitQueued;
  return FilmstripThumbSupply::request;
}

}  // namespace kelmora
