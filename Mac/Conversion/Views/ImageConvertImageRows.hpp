#pragma once
// The rows of the conversion list: a model over the batch's listed items (rows never read files: name
// and sizes come from the item, the thumbnail from the batch's bounded cache, which makes a missing one
// off the main queue) and the delegate that paints one row: a 92-pixel thumbnail, the file name, where
// the image comes from, "W×H · size" and the conversion status.

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "Mac/Conversion/ImageConvertBatchController.hpp"

namespace kelmora {

namespace ImageConvertImageRowTexts {
QString originLabel(const ImageConvertBatchController::ListedItem& item);
// The status line; while converting, the phase's step text for `format`.
QString statusLabel(const ImageConvertBatchController::ListedItem& item, ImageConvertOutputFormat format);
// "4032×3024 · 2.1 MB".
QString sizeLine(const ImageConvertBatchController::ListedItem& item);
}  // namespace ImageConvertImageRowTexts

class ImageConvertImageListModel : public QAbstractListModel {
 public:
  static constexpr int IDRole = Qt::UserRole + 1;

  explicit ImageConvertImageListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  // Replaces the rows; rows whose identifiers stay in the same order are only repainted.
  void setItems(const std::vector<ImageConvertBatchController::ListedItem>& items);
  const std::vector<ImageConvertBatchController::ListedItem>& items() const { return items_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<ImageConvertBatchController::ListedItem> items_;
};

class ImageConvertImageRowDelegate : public QStyledItemDelegate {
 public:
  static constexpr int thumbEdge = 92;

  using ThumbnailLookup = std::function<ImageBitmapRef(const std::string& itemID)>;
  // `format` gives the current output format (for the step text of converting rows); `thumbnail` an
  // item's list thumbnail, or null while it is being made.
  ImageConvertImageRowDelegate(const ImageConvertImageListModel& model,
                               std::function<ImageConvertOutputFormat()> format, ThumbnailLookup thumbnail,
                               QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The row's texts whole, one a line (file name, origin, size, status): its tooltip.
  QString toolTipText(const QModelIndex& index) const;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  // The status line as a row `width` wide shows it in `font`: at most two lines, wrapped at words (or
  // inside a word longer than the row), the last shortened with "…" when the rest does not fit.
  static QStringList statusLines(const QString& text, const QFont& font, int width);

 private:
  QPixmap thumbnailPixmap(const ImageBitmapRef& bitmap, qreal dpr) const;
  // The item's thumbnail in its rounded square, or a placeholder glyph while it is being made.
  void paintThumbnail(QPainter* painter, const QStyleOptionViewItem& option,
                      const ImageConvertBatchController::ListedItem& item, const QRect& thumb) const;

  const ImageConvertImageListModel& model_;
  std::function<ImageConvertOutputFormat()> format_;
  ThumbnailLookup thumbnail_;
  // Scaled thumbnails by bitmap id; a new bitmap gets a new id, so entries never go stale.
  mutable std::map<std::uint64_t, QPixmap> pixmaps_;
};

}  // namespace kelmora
