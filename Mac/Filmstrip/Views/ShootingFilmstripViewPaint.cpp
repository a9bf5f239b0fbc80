/*
 * Paints the strip and shows its tooltips. paintEvent brings the layout up to date, walks the
 * entries that meet the viewport and hands each cell to FilmstripThumbPainter with its selection,
 * hover, crop and bitmap state; group headers and markers go through paintHeader. The pinned
 * header and then the insertion bar come last so that they lie over the cells. Tooltips use the
 * same frames and mark rectangles as the painting, so the text matches what is under the pointer.
 */
#include "Mac/Filmstrip/Views/ShootingFilmstripView.hpp"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "Mac/Filmstrip/ShootingFilmstripModelView.hpp"
#include "Mac/Filmstrip/ShootingWorkspaceThumbnails.hpp"
#include "Mac/Foundation/Views/FilmstripThumbPainter.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"

namespace kelmora {

namespace {

const QColor kAccent(10, 132, 255);

}  // namespace

void ShootingFilmstripView::paintEvent(QPaintEvent* event) {
  // Must run before anything reads engine_ or items_: a pending change may replace both, and
  // entry.photo is an index into items_.
  layoutEngine();
  // A change repaints one or two cells: a cell outside the region asked for would draw nothing (each
  // cell clips to its frame), and drawing it cost as much as drawing the cells that changed.
  const QRegion& region = event->region();
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().window());
  auto& model = *model_;
  const auto primary = model.selectedPhotoID().value();
  const auto& selected = model.selectedPhotoIDs().value();
  const auto& crops = model.photoCrops().value();
  const auto thumbnails = model_->thumbnails();
  const auto& missing = thumbnails->missingOriginals();
  const auto& entries = engine_.entries();
  for (int index : engine_.entriesIn(offset(), offset() + viewportLength())) {
    const auto& entry = entries[index];
    const QRectF rect = toViewport(entry.frame);
    if (entry.kind == FilmstripLayoutEngine::Kind::cell) {
      if (!region.intersects(rect.toAlignedRect())) continue;
      const ShootingFilmstripItem& item = items_[entry.photo];
      FilmstripThumbPainter::Cell cell;
      cell.item = &item;
      cell.number = entry.photo + 1;
      cell.isPrimary = primary == item.id;
      // The primary photo is drawn as selected even if the set lacks it, the same rule as
      // isSelectedPhoto.
      cell.isSelected = cell.isPrimary || selected.contains(item.id);
      // What the model last found of the file; painting never touches the disk.
      cell.available = missing.shouldLoad(item.path);
      cell.hovered = hovered_ == item.id;
      // The cell borrows the stored QImage by pointer, which holds for the paint call just below.
      // Without a usable bitmap cell.image stays unset and the painter still gets the rest of the
      // cell's state.
      if (auto it = bound_.find(item.id); it != bound_.end() && !it->second.qimage.isNull()) {
        cell.image = &it->second.qimage;
        cell.imageCropRevision = it->second.image->cropBakedRevision;
      }
      if (auto crop = crops.find(item.id); crop != crops.end()) cell.crop = crop->second;
      FilmstripThumbPainter::paint(painter, rect, cell);
    } else if (entry.kind == FilmstripLayoutEngine::Kind::endZone) {
      continue;
    } else if (entry.kind == FilmstripLayoutEngine::Kind::marker) {
      paintHeader(painter, entry);
    } else if (entry.kind == FilmstripLayoutEngine::Kind::header) {
      paintHeader(painter, entry);
    }
  }
  // Drawn after the cells, since it stays in place while they scroll beneath it.
  if (auto pinned = engine_.pinnedHeader(offset())) paintHeader(painter, *pinned);
  paintInsertionBar(painter);
}

void ShootingFilmstripView::paintHeader(QPainter& painter, const FilmstripLayoutEngine::Entry& entry) {
  if (!grouping_ || entry.group < 0 || entry.group >= static_cast<int>(grouping_->groups.size())) return;
  const auto& group = grouping_->groups[entry.group];
  const bool folded = collapsed_.contains(group.id());
  const QString title = QString::fromStdString(groupTitle(entry.group));
  const QString count = QString::number(group.photoIDs.size());
  const QRectF rect = toViewport(entry.frame);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font = painter.font();
  font.setPixelSize(11);
  font.setBold(true);
  painter.setFont(font);
  const QColor secondary = palette().color(QPalette::PlaceholderText);
  // A group without a value ID gets the muted colour for its title, which sets it apart from
  // groups with a real value.
  const QColor primaryText = group.valueID ? palette().color(QPalette::WindowText) : secondary;
  const QString chevron = folded ? "\u203A" : "\u2304";
  if (entry.kind == FilmstripLayoutEngine::Kind::header) {
    // The opaque fill hides the cells that pass under a pinned header.
    painter.fillRect(rect, palette().window());
    const QRectF inner = rect.adjusted(4, 4, -4, -4);
    painter.setPen(secondary);
    painter.drawText(QRectF(inner.left(), inner.top(), 10, inner.height()), Qt::AlignCenter, chevron);
    painter.setPen(primaryText);
    // The title starts 15 in, after the chevron, and leaves 40 at the right for the count. The
    // elision width subtracts both: a header 200 wide has an inner width of 192, so the title is
    // cut at 137.
    painter.drawText(
        inner.adjusted(15, 0, -40, 0), Qt::AlignVCenter | Qt::AlignLeft,
        painter.fontMetrics().elidedText(title, Qt::ElideRight, static_cast<int>(inner.width() - 55)));
    painter.setPen(secondary);
    painter.drawText(inner, Qt::AlignVCenter | Qt::AlignRight, count);
  } else {
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Button));
    painter.drawRoundedRect(rect, 6, 6);
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(secondary);
    // The marker stacks three bands around its centre: the chevron from 30 to 16 above, the title
    // from 16 above to 14 below, the count from 16 to 30 below.
    painter.drawText(QRectF(rect.left(), rect.center().y() - 30, rect.width(), 14), Qt::AlignCenter, chevron);
    painter.setPen(primaryText);
    font.setPixelSize(9);
    painter.setFont(font);
    // The title may wrap onto a second line, so it is elided at twice the line width: a marker 60
    // wide allows 112. The font must be set first, because the metrics are read from the painter.
    const QString shown =
        painter.fontMetrics().elidedText(title, Qt::ElideRight, static_cast<int>(rect.width() - 4) * 2);
    painter.drawText(QRectF(rect.left() + 2, rect.center().y() - 16, rect.width() - 4, 30),
                     Qt::AlignCenter | Qt::TextWrapAnywhere, shown);
    painter.setPen(secondary);
    painter.drawText(QRectF(rect.left(), rect.center().y() + 16, rect.width(), 14), Qt::AlignCenter, count);
  }
  painter.restore();
}

void ShootingFilmstripView::paintInsertionBar(QPainter& painter) {
  if (!drop_) return;
  const auto line = drop_->line();
  // A placement need not have a line to draw, and its photo may have no cell in the current
  // layout; either way no bar appears.
  if (!line) return;
  const auto frame = engine_.cellFrame(photoIndex(line->photoID));
  if (!frame) return;
  const QRectF rect = toViewport(*frame);
  const bool top = line->edge == FilmstripDropPlacement::Line::Edge::top;
  // Half the spacing puts the bar midway between two cells. With a spacing of 8, a cell whose top
  // is at 100 gets a bar from 95 to 97, centred on 96.
  const double gap = FilmstripLayoutEngine::spacing / 2;
  QRectF bar;
  if (engine_.vertical()) {
    bar = QRectF(rect.left(), (top ? rect.top() - gap : rect.bottom() + gap) - 1, rect.width(), 2);
  } else {
    // In a horizontal strip the top edge stands for the left side of the cell, and the other edge
    // for its right side.
    bar = QRectF((top ? rect.left() - gap : rect.right() + gap) - 1, rect.top(), 2, rect.height());
  }
  painter.fillRect(bar, kAccent);
}

bool ShootingFilmstripView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    std::string text;
    if (const auto hit = hitEntry(help->pos())) {
      const auto& entry = engine_.entries()[*hit];
      if (entry.kind == FilmstripLayoutEngine::Kind::header) text = groupHelp(entry.group);
      if (entry.kind == FilmstripLayoutEngine::Kind::cell) {
        const QRectF cell = toViewport(entry.frame);
        const std::string& id = items_[entry.photo].id;
        // The marks lie inside the cell, so they are tested before falling back to the filename.
        if (FilmstripThumbPainter::pickRect(cell).contains(help->pos())) {
          text = markHelp(id, Mark::pick);
        } else if (FilmstripThumbPainter::rejectRect(cell).contains(help->pos())) {
          text = markHelp(id, Mark::reject);
        } else {
          // The photo's own name, as the camera or the phone gave it.
          text = items_[entry.photo].shownFilename();
        }
      }
    }
    // Hiding the tooltip here keeps an earlier text from lingering once the pointer rests on
    // something that has none.
    if (text.empty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), plainToolTip(QString::fromStdString(text)), viewport());
    }
    // The event counts as handled even when no text was found, so the base class does not process
    // it as well.
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace kelmora
