#pragma once

#include <QImage>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "Shared/Crop/PhotoCropGeometry.hpp"
#include "Shared/Overview/ShootingsOverviewSections.hpp"

namespace kelmora {

// One listed shooting as the overview's list and grid paint it: the row and every text and picture it
// shows, worked out when the inputs change, so painting reads nothing else (no store, no cache, no disk).
struct ShootingSessionRowItem {
  struct Tile {
    std::string photoID;  // empty for a tile without a slot
    QImage image;         // null while none is known
    std::optional<PhotoCropGeometry> crop;
  };

  ShootingsOverviewRow row;
  QString title;
  QString metadata;  // start time, and "LIVE" for the live shooting
  QString cardDate;  // the start date and the joiner, or empty
  QString kind;      // the row's kind line
  QString counts;
  OverviewStatusFilter status = OverviewStatusFilter::paused;
  QString pillText;
  // The thumbnail model has an entry for this shooting (possibly an empty one).
  bool hasSlots = false;
  std::vector<Tile> tiles;  // the entry's slots, or placeholders while it has none
};

}  // namespace kelmora
