/*
 * Feeds the conversion list and paints its rows. setItems() copies the batch's items into the
 * model and tells the views whether to repaint or start over. The delegate then reads the full
 * item straight from that model by row number, as data() offers only the identifier and the file
 * name. paint() and the tooltip take their wording from the same text functions, so a shortened
 * line and its full form agree. The thumbnail lookup is asked at each paint, and the scaled result
 * is kept in a cache shared by the rows.
 */
#include "Mac/Conversion/Views/ImageConvertImageRows.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

#include "Mac/Conversion/ImageConvertExportPhaseCopy.hpp"
#include "Mac/Conversion/Views/ImageConvertViewTexts.hpp"
#include "Mac/Foundation/Views/ShootingBitmapImage.hpp"

namespace kelmora {

namespace T = ImageConvertViewTexts;
using Item = ImageConvertBatchController::ListedItem;
using Status = ImageConvertItemStatus;

namespace {

constexpr int kPadV = 8;
constexpr int kPadH = 10;
constexpr std::size_t kPixmapCacheLimit = 512;
constexpr int kStatusLines = 2;

QColor successColor() {
  return QColor(0x1A, 0x7F, 0x4B);
}
QColor failureColor() {
  return QColor(0xC6, 0x28, 0x28);
}

// Converting rows keep their lighter fill even when selected.
void paintRowBackground(QPainter* painter, const QStyleOptionViewItem& option, const Item& item,
                        const QColor& accent) {
  const bool selected = option.state & QStyle::State_Selected;
  // A row that is neither converting nor selected stays transparent and is not filled, so the
  // view's own background shows.
  QColor fill = Qt::transparent;
  if (item.status == Status::converting) {
    fill = accent;
    fill.setAlphaF(0.12);
  } else if (selected) {
    fill = accent;
    fill.setAlphaF(0.28);
  }
  if (fill.alpha() > 0) {
    QPainterPath background;
    // The inset of one pixel on each side leaves a two-pixel gap between the fills of neighbouring
    // rows.
    background.addRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), 8, 8);
    painter->fillPath(background, fill);
  }
}

// The status line's mark and colour (and, while converting, its weight) by the item's status.
QColor decorateStatus(Status itemStatus, QString& status, QFont& caption, const QColor& accent,
                      const QColor& plain) {
  QColor statusColor = plain;
  switch (itemStatus) {
    case Status::converting:
      statusColor = accent;
      status = QStringLiteral("\u25cc ") + status;
      caption.setWeight(QFont::Medium);
      break;
    case Status::succeeded:
      statusColor = successColor();
      status = QStringLiteral("\u2714 ") + status;
      break;
    case Status::failed:
    case Status::sizeLimitUnreachable:
      statusColor = failureColor();
      status = QStringLiteral("\u26a0 ") + status;
      break;
    // Pending and cancelled items keep the plain colour and get no mark.
    default:
      break;
  }
  return statusColor;
}

}  // namespace

QString ImageConvertImageRowTexts::originLabel(const Item& item) {
  if (!item.origin.fromShooting) return T::text("image_convert.origin.local");
  const QString title = QString::fromStdString(item.origin.shootingTitle);
  // A title of nothing but blanks counts as missing, else the label would name an empty shooting.
  if (title.trimmed().isEmpty()) return T::text("image_convert.origin.shooting");
  return T::format("image_convert.origin.shooting_named", {item.origin.shootingTitle});
}

QString ImageConvertImageRowTexts::statusLabel(const Item& item, ImageConvertOutputFormat format) {
  switch (item.status) {
    case Status::pending:
      return T::text("image_convert.status.pending");
    case Status::converting:
      // The step text needs both the phase and the output format; an item that is converting but
      // has no phase yet gets the general wording.
      if (item.phase) return QString::fromStdString(ImageConvertExportPhaseCopy::title(*item.phase, format));
      return T::text("image_convert.status.converting");
    case Status::succeeded:
      if (item.statusDetail && !item.statusDetail->empty())
        return T::format("image_convert.status.exported_as", {*item.statusDetail});
      return T::text("image_convert.status.succeeded");
    case Status::failed:
      // A failed item's detail is the message itself and replaces the general text, while the
      // detail of a succeeded item is set into a sentence.
      if (item.statusDetail) return QString::fromStdString(*item.statusDetail);
      return T::text("image_convert.status.failed");
    case Status::cancelled:
      return T::text("image_convert.status.cancelled");
    case Status::sizeLimitUnreachable:
      return T::text("image_convert.status.size_limit");
  }
  return {};
}

QString ImageConvertImageRowTexts::sizeLine(const Item& item) {
  return QStringLiteral("%1\u00d7%2 \u00b7 %3")
      .arg(item.info.pixelWidth)
      .arg(item.info.pixelHeight)
      .arg(QString::fromStdString(L::byteCount(item.info.byteCount)));
}

// Compares identifiers position by position. For rows A, B, C, a new B with another status leaves
// the identifiers equal and only signals changed data, so selection and scroll position survive.
// The order A, C, B, or a fourth row, resets the model, and the views drop their selection.
void ImageConvertImageListModel::setItems(const std::vector<Item>& items) {
  bool sameIDs = items.size() == items_.size();
  for (std::size_t i = 0; sameIDs && i < items.size(); ++i) sameIDs = items[i].id == items_[i].id;
  if (sameIDs) {
    // The new items are stored before the signal, since views may read the model while handling
    // it.
    items_ = items;
    // An empty list has no first row to name in the signal, and nothing to repaint.
    if (!items_.empty()) Q_EMIT dataChanged(index(0), index(static_cast<int>(items_.size()) - 1));
    return;
  }
  beginResetModel();
  items_ = items;
  endResetModel();
}

int ImageConvertImageListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is one of its rows, and rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant ImageConvertImageListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(items_.size())) return {};
  const Item& item = items_[static_cast<std::size_t>(index.row())];
  if (role == IDRole) return QString::fromStdString(item.id);
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return QString::fromStdString(item.info.filename);
  return {};
}

ImageConvertImageRowDelegate::ImageConvertImageRowDelegate(const ImageConvertImageListModel& model,
                                                           std::function<ImageConvertOutputFormat()> format,
                                                           ThumbnailLookup thumbnail, QObject* parent)
    : QStyledItemDelegate(parent),
      model_(model),
      format_(std::move(format)),
      thumbnail_(std::move(thumbnail)) {}

// With the present constants the hint is 92 + 20 + 15 + 60 = 187 wide and 92 + 16 = 108 high.
QSize ImageConvertImageRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // The list stretches every row to its width; a row never asks for more than its thumbnail and a little
  // text, so the list never scrolls sideways (a hint taken from a wider list's rows, kept for every row
  // of uniform size, did: every row was cut at the right).
  return {thumbEdge + 2 * kPadH + 15 + 60, thumbEdge + 2 * kPadV};
}

// Example: if "Could not write the output file" has room for "Could not write" on the first line,
// the second gets "the output file", cut with an ellipsis if that is still too wide. A text that
// fits on one line ends the loop when createLine() finds nothing left.
QStringList ImageConvertImageRowDelegate::statusLines(const QString& text, const QFont& font, int width) {
  QStringList lines;
  // A row too narrow for text gives no lines at all; paint() copes with the empty list.
  if (width < 1 || text.isEmpty()) return lines;
  const QFontMetrics metrics(font);
  QTextLayout layout(text, font);
  QTextOption wrap;
  wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(wrap);
  layout.beginLayout();
  while (lines.size() < kStatusLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // size() + 1 is the line being made. The last one takes everything from its start to the end
    // of the text, not just what the layout put on it, so that the ellipsis shows when something
    // is left out.
    if (lines.size() + 1 == kStatusLines) {
      // The last line holds the rest of the text, shortened with an ellipsis when it does not fit.
      lines.push_back(metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
      break;
    }
    lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return lines;
}

QString ImageConvertImageRowDelegate::toolTipText(const QModelIndex& index) const {
  // The index may be older than the present rows, so its row is checked against the model's items
  // before use.
  if (!index.isValid() || index.row() >= static_cast<int>(model_.items().size())) return {};
  const Item& item = model_.items()[static_cast<std::size_t>(index.row())];
  return QStringList{
      QString::fromStdString(item.info.filename), ImageConvertImageRowTexts::originLabel(item),
      ImageConvertImageRowTexts::sizeLine(item),
      ImageConvertImageRowTexts::statusLabel(item, format_ ? format_() : ImageConvertOutputFormat::jpeg)}
      .join(QLatin1Char('\n'));
}

bool ImageConvertImageRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                             const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event != nullptr && event->type() == QEvent::ToolTip) {
    // Plain text: file names and shooting titles are the user's, not markup.
    const QString text = toolTipText(index);
    if (text.isEmpty()) return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Escaping has to come before the line breaks are put in; the other way round the break tags
    // would be escaped too and appear as text.
    QToolTip::showText(event->globalPos(), text.toHtmlEscaped().replace(QLatin1Char('\n'), "<br>"), view);
    return true;
  }
  return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// Returns a null pixmap for a missing bitmap, which paintThumbnail() takes as the sign to draw the
// placeholder.
QPixmap ImageConvertImageRowDelegate::thumbnailPixmap(const ImageBitmapRef& bitmap, qreal dpr) const {
  if (!bitmap) return {};
  if (auto it = pixmaps_.find(bitmap->id()); it != pixmaps_.end()) return it->second;
  // A full cache is emptied whole, not entry by entry; the rows still in view are scaled again at
  // their next paint.
  if (pixmaps_.size() >= kPixmapCacheLimit) pixmaps_.clear();
  QImage image = shootingBitmapImage(bitmap);
  // Scaled in device pixels to stay sharp: at a ratio of 2 the edge is 184, so a 4032 by 3024
  // image becomes 184 by 138. The ratio set on the pixmap below makes it draw as 92 by 69.
  const int edge = static_cast<int>(thumbEdge * dpr);
  QPixmap pixmap =
      QPixmap::fromImage(image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  pixmap.setDevicePixelRatio(dpr);
  pixmaps_[bitmap->id()] = pixmap;
  return pixmap;
}

void ImageConvertImageRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= static_cast<int>(model_.items().size())) return;
  const Item& item = model_.items()[static_cast<std::size_t>(index.row())];
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QPalette& palette = option.palette;
  const QColor accent = palette.color(QPalette::Highlight);

  paintRowBackground(painter, option, item, accent);

  const QRect content = option.rect.adjusted(kPadH, kPadV, -kPadH, -kPadV);
  const QRect thumb(content.left(), content.top() + (content.height() - thumbEdge) / 2, thumbEdge, thumbEdge);
  paintThumbnail(painter, option, item, thumb);

  // right() is the last pixel inside a rectangle. For a row 300 wide that starts at 0, the content
  // runs from 10 to 289 and the thumbnail from 10 to 101, so the text starts at 116 and is 173
  // wide.
  const int x = thumb.right() + 15;
  const int width = content.right() - x;
  QFont nameFont = option.font;
  nameFont.setBold(true);
  QFont caption = option.font;
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  const QFontMetrics nameMetrics(nameFont);
  const QFontMetrics captionMetrics(caption);
  const int lineGap = 4;
  QString status =
      ImageConvertImageRowTexts::statusLabel(item, format_ ? format_() : ImageConvertOutputFormat::jpeg);
  QFont statusFont = caption;
  // The mark is added, and the weight set, before the text is wrapped, so both count towards the
  // line width.
  const QColor statusColor =
      decorateStatus(item.status, status, statusFont, accent, palette.color(QPalette::PlaceholderText));
  const QStringList statusShown = statusLines(status, statusFont, width);
  // At least one line's height is kept even when no status line is shown.
  const int statusHeight =
      static_cast<int>(std::max<qsizetype>(1, statusShown.size())) * captionMetrics.height();
  const int textHeight = nameMetrics.height() + 2 * captionMetrics.height() + statusHeight + 3 * lineGap;
  // Centres the block of texts. With a name height of 17 and a caption height of 14, two status
  // lines make 17 + 28 + 28 + 12 = 85, which starts 3 pixels below the top of a content 92 high. A
  // taller block starts at the top instead of above it.
  int y = content.top() + std::max(0, (content.height() - textHeight) / 2);

  painter->setFont(nameFont);
  painter->setPen(palette.color(QPalette::Text));
  painter->drawText(
      QRect(x, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
      nameMetrics.elidedText(QString::fromStdString(item.info.filename), Qt::ElideMiddle, width));
  y += nameMetrics.height() + lineGap;

  painter->setFont(caption);
  painter->setPen(palette.color(QPalette::PlaceholderText));
  QString origin = ImageConvertImageRowTexts::originLabel(item);
  if (item.origin.fromShooting) origin = QStringLiteral("\u25c9 ") + origin;
  painter->drawText(QRect(x, y, width, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    captionMetrics.elidedText(origin, Qt::ElideRight, width));
  y += captionMetrics.height() + lineGap;
  painter->drawText(
      QRect(x, y, width, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
      captionMetrics.elidedText(ImageConvertImageRowTexts::sizeLine(item), Qt::ElideRight, width));
  y += captionMetrics.height() + lineGap;

  // At most two lines, the second shortened with an ellipsis; the whole text is in the row's tooltip.
  painter->setFont(statusFont);
  painter->setPen(statusColor);
  const QFontMetrics statusMetrics(statusFont);
  for (const QString& line : statusShown) {
    painter->drawText(QRect(x, y, width, statusMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += captionMetrics.height();
  }
  painter->restore();
}

void ImageConvertImageRowDelegate::paintThumbnail(QPainter* painter, const QStyleOptionViewItem& option,
                                                  const Item& item, const QRect& thumb) const {
  const QPalette& palette = option.palette;
  QPainterPath square;
  square.addRoundedRect(QRectF(thumb), 8, 8);
  QColor tint = palette.color(QPalette::PlaceholderText);
  tint.setAlphaF(0.10);
  painter->fillPath(square, tint);
  // The clip rounds the corners of the picture, which is itself a plain rectangle.
  painter->setClipPath(square);
  const QPixmap pixmap =
      thumbnailPixmap(thumbnail_ ? thumbnail_(item.id) : nullptr, painter->device()->devicePixelRatioF());
  if (!pixmap.isNull()) {
    // The size in logical pixels, as the painter's coordinates are. A thumbnail of 92 by 69 sits
    // 11.5 pixels down, centred in the square.
    const QSizeF size = pixmap.deviceIndependentSize();
    const QPointF at(thumb.left() + (thumb.width() - size.width()) / 2,
                     thumb.top() + (thumb.height() - size.height()) / 2);
    painter->drawPixmap(at, pixmap);
  } else {
    QFont glyph = option.font;
    glyph.setPointSizeF(glyph.pointSizeF() * 1.6);
    painter->setFont(glyph);
    painter->setPen(palette.color(QPalette::PlaceholderText));
    painter->drawText(thumb, Qt::AlignCenter, QStringLiteral("\u25a7"));
  }
  // The texts are drawn after this and outside the square, so a clip left on would hide them. The
  // glyph's font and pen may stay set, as paint() sets its own before it draws text.
  painter->setClipping(false);
}

}  // namespace kelmora
