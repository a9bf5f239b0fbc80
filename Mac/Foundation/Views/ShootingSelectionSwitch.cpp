/*
 * Draws a three-part filter control and keeps it in step with a model it does not own. A press
 * changes no filter state here: ShootingSelectionSwitchRules turns it into steps for the model's
 * filter setters, and the published fields then call refresh, which rewrites titles, counts and
 * the active look. Changes of the filmstrip items are gathered into one refresh per turn of the
 * event loop. The service is held weakly; once it is gone, presses do nothing and the counts read
 * zero.
 */
#include "Mac/Foundation/Views/ShootingSelectionSwitch.hpp"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QTimer>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ShootingReviewMarkGlyph.hpp"
#include "Mac/Foundation/Views/ShootingSelectionWorkflowObservation.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Shared/Text/CatalogFormat.hpp"

namespace kelmora {

namespace {

// Side of a segment's symbol. The icon's creation, the width reserved in sizeHint and the box in
// paintEvent share it, so the three stay in agreement.
constexpr int kSymbol = 12;

QString localizedCount(std::int64_t count) {
  return QString::fromStdString(formatLocalizedInteger(count, L::locale()));
}

}  // namespace

ShootingSelectionSwitchSegment::ShootingSelectionSwitchSegment(Look look, QWidget* parent)
    : QAbstractButton(parent), look_(look) {
  // A checkable button flips itself before it emits clicked, so the slot below receives the new
  // state and puts the old one back: pressing an inactive segment arrives as true and returns to
  // false. It is connected before the owner's slot and Qt runs slots in connection order, so a
  // setContent made during the press is not undone by it.
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(look.stretchesTitle ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The owner decides what is active; a press only asks the model.
  connect(this, &QAbstractButton::clicked, this, [this](bool checked) { setChecked(!checked); });
}

QFont ShootingSelectionSwitchSegment::titleFont() const {
  QFont caption = font();
  // A 13 point widget font gives 11.7. A font sized in pixels reports -1 here and so ends at the
  // floor of 7.
  caption.setPointSizeF(std::max(7.0, caption.pointSizeF() * 0.9));
  caption.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
  return caption;
}

void ShootingSelectionSwitchSegment::setContent(const QString& title, std::optional<QIcon> symbol,
                                                std::int64_t count, bool active) {
  setText(title);
  setAccessibleName(title);
  symbol_ = std::move(symbol);
  count_ = count;
  // Formatted once here, so that sizeHint measures the very string paintEvent draws.
  countText_ = localizedCount(count);
  setChecked(active);
  // A new title, count or symbol can change the width, so the layout has to ask sizeHint again;
  // update alone would repaint at the old size.
  updateGeometry();
  update();
}

QSize ShootingSelectionSwitchSegment::sizeHint() const {
  QFont bold = titleFont();
  bold.setWeight(QFont::DemiBold);  // room for the active weight, so a press does not move the row
  const QFontMetrics metrics(bold);
  // A few points of slack: painting rounds each piece on its own.
  int width = 8 + metrics.horizontalAdvance(text()) + 4 + metrics.horizontalAdvance(countText_) + 8 + 4;
  // With a title 30 wide and a count 14 wide the sum above is 8 + 30 + 4 + 14 + 8 + 4 = 68, and a
  // symbol makes it 84.
  if (symbol_) width += kSymbol + 4;
  // Reserved whether or not the segment is active, as paintEvent also does, so the check mark can
  // come and go without moving the count.
  if (look_.trailingCheckmark) width += 6 + metrics.horizontalAdvance(QChar(0x2713));
  return {width, std::max(look_.minimumHeight, metrics.height() + 12)};
}

void ShootingSelectionSwitchSegment::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool active = isChecked();
  if (active) {
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlphaF(look_.activeOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), look_.radius, look_.radius);
  }
  const QColor primary = palette().color(QPalette::WindowText);
  QColor secondary = primary;
  secondary.setAlphaF(0.55);
  QRect area = rect().adjusted(8, 0, -8, 0);
  if (symbol_) {
    const QRect box(area.left(), (height() - kSymbol) / 2, kSymbol, kSymbol);
    symbol_->paint(&painter, box);
    // QRect::right() is the last column inside the box, so 5 leaves a gap of 4: a box at 8 covers
    // 8 to 19 and the title starts at 24, matching the symbol's width plus 4 in sizeHint.
    area.setLeft(box.right() + 5);
  }
  const QFont font = titleFont();
  painter.setFont(font);
  const QFontMetrics metrics(font);
  int trailing = area.right();
  if (look_.trailingCheckmark) {
    const QString check(QChar(0x2713));
    const int checkWidth = metrics.horizontalAdvance(check);
    if (active) {
      painter.setPen(primary);
      painter.drawText(QRect(trailing - checkWidth, 0, checkWidth, height()), Qt::AlignVCenter, check);
    }
    trailing -= checkWidth + 6;
  }
  const int countWidth = metrics.horizontalAdvance(countText_);
  // A stretching segment pins the count to the trailing edge. Otherwise the count follows the
  // title, and its place stays at 0 until the elided title's width is known.
  QRect countBox(look_.stretchesTitle ? trailing - countWidth : 0, 0, countWidth, height());
  // For the 68 wide segment without a symbol, area runs from 8 to 59, so the title gets 59 - 14 -
  // 4 - 8 = 33 for its 30. A squeezed segment can make this negative, hence the clamps to 0 below.
  const int titleRoom =
      (look_.stretchesTitle ? countBox.left() - 4 : trailing - countWidth - 4) - area.left();
  const QString title = metrics.elidedText(text(), Qt::ElideRight, std::max(0, titleRoom));
  painter.setPen(primary);
  painter.drawText(QRect(area.left(), 0, std::max(0, titleRoom), height()), Qt::AlignVCenter | Qt::AlignLeft,
                   title);
  // Measured on the elided title, so the count sits 4 after what is really drawn.
  if (!look_.stretchesTitle) countBox.moveLeft(area.left() + metrics.horizontalAdvance(title) + 4);
  painter.setPen(secondary);
  painter.drawText(countBox, Qt::AlignVCenter | Qt::AlignLeft, countText_);
}

ShootingSelectionSwitch::ShootingSelectionSwitch(
    std::shared_ptr<ImageCaptureBackgroundShootingService> service, ShootingWorkspaceTopics topics,
    QWidget* parent)
    : QFrame(parent), service_(service), topics_(std::move(topics)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(2);
  ShootingSelectionSwitchSegment::Look look;
  for (auto* segment : {&all_, &chosen_, &rejected_}) {
    *segment = new ShootingSelectionSwitchSegment(look, this);
    row->addWidget(*segment);
  }
  connect(all_, &QAbstractButton::clicked, this, [this] { press(Segment::all); });
  connect(chosen_, &QAbstractButton::clicked, this, [this] { press(Segment::chosen); });
  connect(rejected_, &QAbstractButton::clicked, this, [this] { press(Segment::rejected); });
  setMinimumHeight(36);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Without a service nothing is subscribed, and the refresh at the end fills in titles with zero
  // counts.
  if (service) {
    modelChanges_ = observeShootingModelFields([this] { refresh(); }, service->filters().reviewFilter,
                                               service->filters().selectionFilter, service->attributeBrowse,
                                               service->liveGroupBrowse, service->liveGroupBrowseEnabled);
    // The items are published once per photo while thumbnails and marks arrive; counting a large
    // shooting each time would cost a frame per publication, so the counts follow once per turn.
    modelChanges_.push_back(service->selection().filmstripItems.subscribe(
        [this](const auto&) {
          // The queued refresh reads the items when it runs, so later publications in the same
          // turn are already covered: 500 of them lead to one recount.
          if (countsQueued_) return;
          countsQueued_ = true;
          // Passing `this` as context drops the call if the widget is destroyed first. The flag is
          // cleared before refresh, so a publication arriving during it queues another.
          QTimer::singleShot(0, this, [this] {
            countsQueued_ = false;
            refresh();
          });
        },
        SubscribeOptions{true}));
  }
  // The subscriptions report changes and not current values, so the first contents have to come
  // from here.
  refresh();
}

ShootingSelectionSwitchSegment* ShootingSelectionSwitch::segment(Segment which) const {
  switch (which) {
    case Segment::all:
      return all_;
    case Segment::chosen:
      return chosen_;
    case Segment::rejected:
      return rejected_;
  }
  // Reached only by a value outside the three enumerators.
  return all_;
}

void ShootingSelectionSwitch::press(Segment which) {
  auto service = service_.lock();
  auto filters = topics_.filters();
  if (!service || !filters) return;
  using Kind = ShootingSelectionSwitchRules::Step::Kind;
  // The steps are worked out once, from the filters as they stand at the press; the setters called
  // in the loop change the model but not the steps still to come.
  for (const auto& step : ShootingSelectionSwitchRules::press(which, service->filters().reviewFilter.value(),
                                                              service->filters().selectionFilter.value())) {
    switch (step.kind) {
      case Kind::updateReviewFilter:
        filters->updateReviewFilter(step.review);
        break;
      case Kind::updateSelectionFilter:
        filters->updateSelectionFilter(step.slice);
        break;
      case Kind::clearFilters:
        filters->clearReviewAndSelectionFilters();
        break;
    }
  }
}

void ShootingSelectionSwitch::refresh() {
  auto service = service_.lock();
  const auto review = service ? service->filters().reviewFilter.value() : ShootingReviewFilter::all;
  const auto slice = service ? service->filters().selectionFilter.value() : PhotoSelectionSlice::all;
  // Rejected photos are counted here from the filmstrip items, while the other two counts are
  // asked of the filters. An active attribute browse narrows the number: of 10 rejected items with
  // 4 matching it shows 4, and with no active browse 10.
  std::int64_t rejectedCount = 0;
  if (service) {
    const auto& browse = service->attributeBrowse.value();
    for (const auto& item : service->selection().filmstripItems.value()) {
      if (!item.reject) continue;
      if (browse.isActive() && !browse.matches(LiveShootingPhotoAttributeMap{item.attributeAssignments}))
        continue;
      ++rejectedCount;
    }
  }
  auto title = [](Segment which) {
    return QString::fromStdString(L::text(ShootingSelectionSwitchRules::titleKey(which)));
  };
  using ShootingSelectionSwitchRules::isActive;
  all_->setContent(title(Segment::all), std::nullopt,
                   service ? service->filters().selectionCount(PhotoSelectionSlice::all) : 0,
                   isActive(Segment::all, review, slice));
  chosen_->setContent(
      title(Segment::chosen),
      shootingReviewMarkIcon(ShootingReviewMarkGlyph::star, QColor(0xE6, 0xB4, 0x00), kSymbol),
      service ? service->filters().selectionCount(PhotoSelectionSlice::final) : 0,
      isActive(Segment::chosen, review, slice));
  rejected_->setContent(
      title(Segment::rejected),
      shootingReviewMarkIcon(ShootingReviewMarkGlyph::thumbsDownFill, QColor(0xE0, 0x30, 0x28), kSymbol),
      rejectedCount, isActive(Segment::rejected, review, slice));
}

void ShootingSelectionSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor outline = palette().color(QPalette::WindowText);
  outline.setAlphaF(0.08);
  painter.setPen(QPen(outline, 1));
  painter.setBrush(palette().color(QPalette::Base));
  // The half pixel inset centres the 1 pixel outline on the outermost pixels, so the widget's edge
  // does not cut it in half.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
}

}  // namespace kelmora
