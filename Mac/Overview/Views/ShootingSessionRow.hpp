#pragma once

#include <QPalette>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Mac/Overview/ShootingOverviewThumbnailModel.hpp"
#include "Mac/Overview/Views/ShootingSessionRowItem.hpp"

class QFont;
class QPainter;

namespace kelmora {

class StringCatalog;

// One shooting of the overview, as a list row or as a card: the texts it shows, its geometry and its
// painting. The list and the grid own the widgets; this holds what both forms share. Main thread.
struct ShootingSessionRow {
  // What an item is made of besides its row.
  struct Context {
    const std::vector<ShootingOverviewSlot>* slots = nullptr;  // none: the model has no entry yet
    std::optional<UUID> openedSessionID;
    const std::map<std::string, PhotoCropGeometry>* openedCrops = nullptr;
    std::optional<std::int64_t> bytes;  // the container size, once known
  };

  static ShootingSessionRowItem item(const ShootingsOverviewRow& row, const Context& context,
                                     const StringCatalog& catalog);
  // Replaces the item's tiles with those of `context` (its texts stay).
  static void setTiles(ShootingSessionRowItem& item, const Context& context);

  // The texts (each a pure function of the row, the catalogue and the clock's zone).
  static QString title(const ShootingsOverviewRow& row);
  static QString metadataLine(const ShootingsOverviewRow& row);
  static QString cardDateLine(const ShootingsOverviewRow& row);
  static QString countsLine(const ShootingsOverviewRow& row, std::optional<std::int64_t> bytes,
                            const StringCatalog& catalog);
  // The crop a tile shows: the open shooting follows the workspace's crops, the others their stored ones.
  static std::optional<PhotoCropGeometry> displayedCrop(const ShootingsOverviewRow& row,
                                                        const std::string& photoID,
                                                        const std::optional<PhotoCropGeometry>& stored,
                                                        const Context& context);

  // Geometry, in the coordinates of the row's or card's rectangle.
  static constexpr double kListMinHeight = 72;
  static constexpr double kTile = 44;
  static constexpr double kMosaicHeight = 132;
  static constexpr double kActions = 28;
  static double listHeight(const QFont& body);
  static double cardHeight(const QFont& body);
  static QRectF listActionsRect(const QRectF& frame);
  static QRectF cardActionsRect(const QRectF& frame, const QFont& body);

  static void paintList(QPainter& painter, const QRectF& frame, const ShootingSessionRowItem& item,
                        bool hovered, const QPalette& palette, const QFont& body);
  static void paintCard(QPainter& painter, const QRectF& frame, const ShootingSessionRowItem& item,
                        bool hovered, const QPalette& palette, const QFont& body);
};

}  // namespace kelmora
