/*
 * Turns an overview row into the texts, status and tiles that get painted, and draws them as a
 * list row or as a card. item() prepares everything once, so the painting functions format no
 * dates, counts or sizes; setTiles() can renew the pictures alone. The height and button functions
 * share their measures with the painting, and a change to a gap, font or line in one has to be
 * made in the other, or text overflows and clicks miss the button. Each painting function restores
 * the painter's state before it returns.
 */
#include "Mac/Overview/Views/ShootingSessionRow.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "Mac/Crop/Views/ShootingCroppedImageCanvas.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/InterfaceFonts.hpp"
#include "Mac/Foundation/Views/ShootingBitmapImage.hpp"
#include "Mac/Overview/ShootingContainerSizeCache.hpp"
#include "Mac/Overview/Views/ShootingsOverviewStyle.hpp"
#include "Shared/Overview/ShootingOverviewMetaLine.hpp"
#include "Shared/Text/TimeOfDayText.hpp"

namespace kelmora {

namespace Style = ShootingsOverviewStyle;

namespace {

constexpr double kPadding = 8;
constexpr double kSpacing = 16;
constexpr double kTileSpacing = 4;
constexpr double kTileRadius = 4;
constexpr double kCardRadius = 10;
constexpr double kCardTextPadding = 10;
constexpr double kSideColumn = 84;
constexpr double kMosaicSpacing = 2;
constexpr std::string_view kLiveMarker = "LIVE";

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString joiner() {
  return qs(kShootingOverviewJoiner);
}

double lineHeight(const QFont& font) {
  return QFontMetricsF(font).height();
}

// Every status other than live and paused, completed among them, takes the secondary colour.
QColor pillColor(OverviewStatusFilter status, const QPalette& palette) {
  switch (status) {
    case OverviewStatusFilter::live:
      return Style::live(palette);
    case OverviewStatusFilter::paused:
      return Style::warning(palette);
    default:
      return Style::secondary(palette);
  }
}

// The status capsule: an optional 7-point dot, the text in the caption font, semibold, in the status
// colour, on the colour at 0.14; its size for `font`.
QSizeF pillSize(const QString& text, bool dot, const QFont& body) {
  QFont font = InterfaceFonts::caption(body);
  font.setWeight(QFont::DemiBold);
  const QFontMetricsF metrics(font);
  // Eight points at either end, and 12 more for the dot and its gap: a text 30 wide makes a
  // capsule of 46, or 58 with the dot. The height is never below the dot's 7 points plus 6.
  return {8 + (dot ? 7 + 5 : 0) + metrics.horizontalAdvance(text) + 8, std::max(metrics.height(), 7.0) + 6};
}

void paintPill(QPainter& painter, const QPointF& origin, const ShootingSessionRowItem& item,
               const QPalette& palette, const QFont& body) {
  // paintList() and paintCard() repeat this condition when they measure the pill; if they
  // differed, the room they reserve would not match what is drawn.
  const bool dot = item.status != OverviewStatusFilter::completed;
  const QSizeF size = pillSize(item.pillText, dot, body);
  const QRectF bounds(origin, size);
  const QColor color = pillColor(item.status, palette);
  QColor fill = color;
  fill.setAlphaF(0.14f);
  QPainterPath capsule;
  // A radius of half the height makes the ends semicircles.
  capsule.addRoundedRect(bounds, size.height() / 2, size.height() / 2);
  painter.fillPath(capsule, fill);
  double x = bounds.x() + 8;
  if (dot) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(x, bounds.y() + (size.height() - 7) / 2, 7, 7));
    // The dot's 7 points and the gap of 5 that pillSize() counted.
    x += 12;
  }
  QFont font = InterfaceFonts::caption(body);
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(QRectF(x, bounds.y(), bounds.right() - x, size.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.pillText);
}

void drawLine(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& color,
              const QString& text) {
  painter.setFont(font);
  painter.setPen(color);
  const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
  painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// The picture of one tile: a stored crop drawn as the cropped image view draws it, else filling the
// tile, else a placeholder.
void paintTileContent(QPainter& painter, const QRectF& bounds, const ShootingSessionRowItem::Tile* tile,
                      const QPalette& palette, bool rounded) {
  // The clip set below must not outlast this tile, so the state is saved here and restored at the
  // end. The clip intersects the one in force, which keeps a card's pictures inside its rounded
  // corners.
  painter.save();
  if (rounded) {
    QPainterPath clip;
    clip.addRoundedRect(bounds, kTileRadius, kTileRadius);
    painter.setClipPath(clip, Qt::IntersectClip);
  } else {
    painter.setClipRect(bounds, Qt::IntersectClip);
  }
  const QImage* image = tile != nullptr && !tile->image.isNull() ? &tile->image : nullptr;
  // An image or tile of at most one point in either direction gets the placeholder, which also
  // keeps zero out of the divisions below.
  if (image == nullptr || image->width() <= 1 || image->height() <= 1 || bounds.width() <= 1 ||
      bounds.height() <= 1) {
    painter.fillRect(bounds, Style::label(palette, 0.08));
  } else if (tile->crop && !tile->crop->clearsStoredGeometry()) {
    // The placeholder colour goes down first and shows wherever the cropped picture leaves the
    // tile uncovered.
    painter.fillRect(bounds, Style::label(palette, 0.08));
    ShootingCroppedImageCanvas::paint(
        painter, bounds, *image, {static_cast<double>(image->width()), static_cast<double>(image->height())},
        tile->crop, std::nullopt);
  } else {
    // The larger ratio fills the tile and lets the clip cut the excess. A 400 by 300 image in a
    // 100 by 100 tile has ratios 0.25 and 0.33; at 0.33 it is drawn about 133 by 100, centred,
    // losing some 17 points on the left and right.
    const double scale = std::max(bounds.width() / image->width(), bounds.height() / image->height());
    const QSizeF drawn(image->width() * scale, image->height() * scale);
    const QRectF target(bounds.center().x() - drawn.width() / 2, bounds.center().y() - drawn.height() / 2,
                        drawn.width(), drawn.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, *image);
  }
  painter.restore();
}

// The actions button: an ellipsis in a circle.
void paintActions(QPainter& painter, const QRectF& rect, const QPalette& palette) {
  const QColor color = Style::secondary(palette);
  // The circle keeps its 18 points whatever the rectangle's size, centred in it.
  const QRectF circle = QRectF(0, 0, 18, 18).translated(rect.center() - QPointF(9, 9));
  painter.setPen(QPen(color, 1.2));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(circle);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  // Three dots of radius 1.2 with centres 4.5 apart span 11.4 points, well inside the circle.
  for (int i = -1; i <= 1; ++i) {
    painter.drawEllipse(QRectF(circle.center().x() + i * 4.5 - 1.2, circle.center().y() - 1.2, 2.4, 2.4));
  }
}

// A picture glyph on the empty mosaic.
void paintPhotoSymbol(QPainter& painter, const QRectF& area, const QPalette& palette) {
  const QColor color = Style::tertiary(palette);
  // Half of 30 by 22 is subtracted to centre the glyph in the area.
  const QRectF frame = QRectF(0, 0, 30, 22).translated(area.center() - QPointF(15, 11));
  painter.setPen(QPen(color, 1.6));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(frame, 3, 3);
  painter.drawEllipse(QRectF(frame.x() + 6, frame.y() + 5, 5, 5));
  QPainterPath hill;
  hill.moveTo(frame.left() + 3, frame.bottom() - 3);
  hill.lineTo(frame.left() + 13, frame.top() + 10);
  hill.lineTo(frame.left() + 19, frame.bottom() - 8);
  hill.lineTo(frame.left() + 23, frame.bottom() - 12);
  hill.lineTo(frame.right() - 3, frame.bottom() - 3);
  painter.drawPath(hill);
}

// Title, metadata, kind and counts with three gaps of 3 points, the same steps paintList() takes.
// The metadata line is counted even when it is empty, so row heights depend on the font alone.
double textBlockHeight(const QFont& body) {
  return lineHeight(InterfaceFonts::headline(body)) + 3 + lineHeight(InterfaceFonts::callout(body)) + 3 +
         2 * lineHeight(InterfaceFonts::caption(body)) + 3;
}

// The title row is at least as tall as the actions button beside it. Two caption lines follow,
// each after a gap of 4, as paintCard() places them.
double cardTextHeight(const QFont& body) {
  return 2 * kCardTextPadding +
         std::max(lineHeight(InterfaceFonts::headline(body)), ShootingSessionRow::kActions) + 4 +
         2 * lineHeight(InterfaceFonts::caption(body)) + 4;
}

}  // namespace

// A row without a title gives an empty string, not a substitute.
QString ShootingSessionRow::title(const ShootingsOverviewRow& row) {
  return row.liveTitle ? qs(*row.liveTitle) : QString();
}

QString ShootingSessionRow::metadataLine(const ShootingsOverviewRow& row) {
  QString line = qs(L::formatTime(row.startedAt));
  if (row.liveIsActive) line += joiner() + qs(kLiveMarker);
  return line;
}

QString ShootingSessionRow::cardDateLine(const ShootingsOverviewRow& row) {
  // A start at or before distantPast() counts as no date. The line is then empty without its
  // joiner, so the time that follows it does not begin with a separator.
  if (row.startedAt.secondsSince1970() <= Date::distantPast().secondsSince1970()) return {};
  return qs(abbreviatedDate(row.startedAt, L::locale())) + joiner();
}

QString ShootingSessionRow::countsLine(const ShootingsOverviewRow& row, std::optional<std::int64_t> bytes,
                                       const StringCatalog& catalog) {
  std::optional<std::string> storage;
  // The first match wins: storage that is away is reported even for a shooting in the library, and
  // the compact text is used only when neither flag is set.
  if (row.liveStorageUnavailable) {
    storage = L::text("shooting.storage.unavailable");
  } else if (row.liveStorageLibrary) {
    storage = L::text("shooting.storage.library");
  } else if (!row.liveStorageCompact.empty()) {
    storage = row.liveStorageCompact;
  }
  // photoCount includes live photos and videos, so both are taken off: 120 with 10 live photos and
  // 5 videos leaves 105 stills. Counts that do not add up, such as 10 with 8 and 4, give 0 instead
  // of -2.
  const std::int64_t stills = std::max<std::int64_t>(0, row.photoCount - row.livePhotoCount - row.videoCount);
  std::optional<std::string> size;
  // An unknown size stays absent, which differs from a known size of 0; a negative one is
  // formatted as 0.
  if (bytes) size = L::byteCountUpToTerabytes(std::max<std::int64_t>(0, *bytes));
  return qs(ShootingOverviewMetaLine::text(catalog, stills, row.livePhotoCount, row.videoCount,
                                           row.liveGroupCount, size, storage));
}

std::optional<PhotoCropGeometry> ShootingSessionRow::displayedCrop(
    const ShootingsOverviewRow& row, const std::string& photoID,
    const std::optional<PhotoCropGeometry>& stored, const Context& context) {
  if (photoID.empty()) return std::nullopt;
  // For the opened session its own crops replace the stored ones entirely. A photo missing from
  // that map is shown uncropped even if a crop is stored for it.
  if (context.openedSessionID == row.id) {
    if (context.openedCrops == nullptr) return std::nullopt;
    auto found = context.openedCrops->find(photoID);
    return found != context.openedCrops->end() ? std::optional(found->second) : std::nullopt;
  }
  return stored;
}

ShootingSessionRowItem ShootingSessionRow::item(const ShootingsOverviewRow& row, const Context& context,
                                                const StringCatalog& catalog) {
  ShootingSessionRowItem item;
  // The row is copied in first because setTiles() reads it from the item.
  item.row = row;
  item.title = title(row);
  item.metadata = metadataLine(row);
  item.cardDate = cardDateLine(row);
  item.kind = qs(L::text("shooting.history.kind.live"));
  item.counts = countsLine(row, context.bytes, catalog);
  item.status = ShootingsOverviewSections::status(row);
  switch (item.status) {
    case OverviewStatusFilter::live:
      item.pillText = qs(kLiveMarker);
      break;
    case OverviewStatusFilter::completed:
      item.pillText = qs(L::text("shooting.history.completed"));
      break;
    default:
      item.pillText = qs(L::text("shooting.overview.status.paused"));
      break;
  }
  setTiles(item, context);
  return item;
}

// Can be run again on a finished item, as it replaces the tiles and leaves the texts alone.
void ShootingSessionRow::setTiles(ShootingSessionRowItem& item, const Context& context) {
  const ShootingsOverviewRow& row = item.row;
  item.tiles.clear();
  item.hasSlots = context.slots != nullptr;
  if (context.slots != nullptr) {
    for (const ShootingOverviewSlot& slot : *context.slots) {
      item.tiles.push_back({slot.photoID, shootingBitmapImage(slot.image),
                            displayedCrop(row, slot.photoID, slot.crop, context)});
    }
  } else {
    // Until slots arrive, blank tiles hold the room in the list: 2 photos give two, 7 give four,
    // and a negative count gives none. Cards ignore them and show the picture glyph.
    item.tiles.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(row.photoCount, 0, 4)));
  }
}

double ShootingSessionRow::listHeight(const QFont& body) {
  // Small fonts keep the minimum height; larger ones grow the row with its four lines.
  return std::max(kListMinHeight, textBlockHeight(body) + 2 * kPadding);
}

double ShootingSessionRow::cardHeight(const QFont& body) {
  return kMosaicHeight + cardTextHeight(body);
}

// paintList() draws the button here and ShootingSessionList returns the same rectangle for it, so
// the two agree.
QRectF ShootingSessionRow::listActionsRect(const QRectF& frame) {
  return {frame.right() - kPadding - kActions, frame.center().y() - kActions / 2, kActions, kActions};
}

QRectF ShootingSessionRow::cardActionsRect(const QRectF& frame, const QFont& body) {
  // The row height is the one paintCard() gives the title, which puts the button level with the
  // title's middle.
  const double rowHeight = std::max(lineHeight(InterfaceFonts::headline(body)), kActions);
  const double top = frame.top() + kMosaicHeight + kCardTextPadding + (rowHeight - kActions) / 2;
  return {frame.right() - kCardTextPadding - kActions, top, kActions, kActions};
}

void ShootingSessionRow::paintList(QPainter& painter, const QRectF& frame, const ShootingSessionRowItem& item,
                                   bool hovered, const QPalette& palette, const QFont& body) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (hovered) painter.fillRect(frame, Style::label(palette, 0.05));

  const QRectF actions = listActionsRect(frame);
  paintActions(painter, actions, palette);
  // Works from the right edge inwards: the button, then the tiles, and the text gets whatever
  // remains. Here trailing is the right limit of what is still to be placed.
  double trailing = actions.left() - kSpacing;
  const auto tiles = static_cast<double>(item.tiles.size());
  if (tiles > 0) {
    // One gap fewer than tiles; three tiles take three widths plus 8 points.
    const double width = tiles * kTile + (tiles - 1) * kTileSpacing;
    double x = trailing - width;
    const double y = frame.center().y() - kTile / 2;
    for (const ShootingSessionRowItem::Tile& tile : item.tiles) {
      paintTileContent(painter, QRectF(x, y, kTile, kTile), &tile, palette, true);
      x += kTile + kTileSpacing;
    }
    trailing -= width + kSpacing;
  }

  const QFont headline = InterfaceFonts::headline(body);
  const QFont callout = InterfaceFonts::callout(body);
  const QFont caption = InterfaceFonts::caption(body);
  const double left = frame.left() + kPadding;
  // Zero when the tiles leave no room, so no text rectangle gets a negative width.
  const double width = std::max(0.0, trailing - left);
  // Centred by the full four-line height; without metadata the later lines move up and the spare
  // room stays at the bottom.
  double y = frame.center().y() - textBlockHeight(body) / 2;
  const double titleHeight = lineHeight(headline);
  const QSizeF pill = pillSize(item.pillText, item.status != OverviewStatusFilter::completed, body);
  // The title yields to the pill. With 300 points of width and a pill of 60, it gets at most 234
  // and is elided beyond that, while a shorter title keeps its own width and the pill follows 6
  // points after it. The extra point keeps rounding from eliding a title that fits.
  const double titleWidth = std::min(QFontMetricsF(headline).horizontalAdvance(item.title) + 1,
                                     std::max(0.0, width - pill.width() - 6));
  drawLine(painter, QRectF(left, y, titleWidth, titleHeight), headline, palette.color(QPalette::WindowText),
           item.title);
  paintPill(painter, QPointF(left + titleWidth + 6, y + (titleHeight - pill.height()) / 2), item, palette,
            body);
  y += titleHeight + 3;
  if (!item.metadata.isEmpty()) {
    drawLine(painter, QRectF(left, y, width, lineHeight(callout)), callout, Style::secondary(palette),
             item.metadata);
    y += lineHeight(callout) + 3;
  }
  drawLine(painter, QRectF(left, y, width, lineHeight(caption)), caption, Style::tertiary(palette),
           item.kind);
  y += lineHeight(caption) + 3;
  drawLine(painter, QRectF(left, y, width, lineHeight(caption)), caption, Style::secondary(palette),
           item.counts);
  painter.restore();
}

void ShootingSessionRow::paintCard(QPainter& painter, const QRectF& frame, const ShootingSessionRowItem& item,
                                   bool hovered, const QPalette& palette, const QFont& body) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // A soft shadow one point down: stronger while hovered.
  const int rings = hovered ? 6 : 2;
  const double strength = hovered ? 0.12 : 0.05;
  // The rings overlap, so the shadow is darkest next to the card and fades outwards. Hovered, six
  // rings at 0.02 add up to roughly 0.12 at the edge, and the outermost lies there alone. It
  // reaches 6 points beyond the sides and 7 below, outside the frame.
  for (int i = rings; i >= 1; --i) {
    QPainterPath ring;
    ring.addRoundedRect(frame.translated(0, 1).adjusted(-i, -i, i, i), kCardRadius + i, kCardRadius + i);
    painter.fillPath(ring, QColor::fromRgbF(0, 0, 0, static_cast<float>(strength / rings)));
  }

  QPainterPath shape;
  shape.addRoundedRect(frame, kCardRadius, kCardRadius);
  painter.fillPath(shape, palette.color(QPalette::Base));
  // A second saved state confines the rounded clip to the card's contents; the border is drawn
  // after it is lifted.
  painter.save();
  painter.setClipPath(shape, Qt::IntersectClip);

  // The mosaic: one large tile, and a side column of up to two more.
  const QRectF mosaic(frame.left(), frame.top(), frame.width(), kMosaicHeight);
  // Blank tiles made without slots count as none here, which leads to the glyph.
  const std::size_t n = item.hasSlots ? item.tiles.size() : 0;
  if (n == 0) {
    painter.fillRect(mosaic, Style::label(palette, 0.06));
    paintPhotoSymbol(painter, mosaic, palette);
  } else {
    // With a second picture the large tile gives up 86 points, the side column and its gap; a
    // single picture takes the full width.
    const double side = n >= 2 ? kSideColumn + kMosaicSpacing : 0;
    paintTileContent(painter, QRectF(mosaic.left(), mosaic.top(), mosaic.width() - side, mosaic.height()),
                     &item.tiles[0], palette, false);
    if (n >= 2) {
      // Two tiles give one small cell of full height; three or four give two, each half the height
      // less the gap. A fourth tile is not drawn on a card.
      const std::size_t small = std::min<std::size_t>(n, 3) - 1;
      const double height =
          (mosaic.height() - kMosaicSpacing * static_cast<double>(small - 1)) / static_cast<double>(small);
      for (std::size_t i = 0; i < small; ++i) {
        const QRectF cell(mosaic.right() - kSideColumn,
                          mosaic.top() + static_cast<double>(i) * (height + kMosaicSpacing), kSideColumn,
                          height);
        paintTileContent(painter, cell, &item.tiles[i + 1], palette, false);
      }
    }
  }
  // The pill over the picture, on a capsule of the window's colour.
  const QSizeF pill = pillSize(item.pillText, item.status != OverviewStatusFilter::completed, body);
  // Has the size paintPill() works out for itself, so the backing lies exactly beneath. Without it
  // the pill's own fill, at 0.14, would let the picture show through behind the text.
  const QRectF under(frame.left() + 8, frame.top() + 8, pill.width(), pill.height());
  QColor window = palette.color(QPalette::Window);
  window.setAlphaF(0.85f);
  QPainterPath capsule;
  capsule.addRoundedRect(under, pill.height() / 2, pill.height() / 2);
  painter.fillPath(capsule, window);
  paintPill(painter, under.topLeft(), item, palette, body);

  // The text area.
  const QFont headline = InterfaceFonts::headline(body);
  const QFont caption = InterfaceFonts::caption(body);
  const QRectF actions = cardActionsRect(frame, body);
  paintActions(painter, actions, palette);
  const double left = frame.left() + kCardTextPadding;
  const double width = frame.width() - 2 * kCardTextPadding;
  const double titleRow = std::max(lineHeight(headline), kActions);
  double y = frame.top() + kMosaicHeight + kCardTextPadding;
  // The title ends 4 points before the button, unlike the lines below, which use the full text
  // width.
  drawLine(painter, QRectF(left, y, std::max(0.0, actions.left() - 4 - left), titleRow), headline,
           palette.color(QPalette::WindowText), item.title);
  y += titleRow + 4;
  // An empty metadata line hides the date along with it.
  if (!item.metadata.isEmpty()) {
    drawLine(painter, QRectF(left, y, width, lineHeight(caption)), caption, Style::secondary(palette),
             item.cardDate + item.metadata);
    y += lineHeight(caption) + 4;
  }
  drawLine(painter, QRectF(left, y, width, lineHeight(caption)), caption, Style::secondary(palette),
           item.counts);
  painter.restore();

  // The live shooting's card is outlined in the live colour, any other in the separator colour.
  const QColor border = item.row.liveIsActive ? [&] {
    QColor c = Style::live(palette);
    c.setAlphaF(0.6f);
    return c;
  }()
                                               : Style::separator(palette);
  painter.setPen(QPen(border, 1));
  painter.setBrush(Qt::NoBrush);
  // Inset by half the pen's width, so the one-point stroke stays within the frame.
  painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
  painter.restore();
}

}  // namespace kelmora
