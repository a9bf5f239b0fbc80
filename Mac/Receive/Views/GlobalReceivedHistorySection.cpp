/*
 * Builds the collapsible list of received files and keeps its rows in step with the receiver's
 * history. The constructor sets up the title button and an empty body, then lets showRecords fill
 * them. showRecords works out the wanted items, reuses or replaces rows by record id, retires the
 * leftovers and puts the widgets in order. rows_ keeps the result as the starting point of the
 * next call. A click on the title only runs the callback; the section opens or closes when
 * showRecords is called with the new state.
 */
#include "Mac/Receive/Views/GlobalReceivedHistorySection.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <map>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"
#include "Mac/Receive/Views/MiddleElidedLabel.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Receiver/ReceivedHistoryPresentation.hpp"

namespace kelmora {

using namespace ReceiveWidgets;

namespace {

constexpr qreal kCaption = 0.85;
constexpr qreal kSubheadline = 0.95;

QLabel* captionLabel(const QString& text, QWidget* parent) {
  QLabel* label = plainLabel(text, parent);
  styleFont(label, kCaption, false);
  makeSecondary(label);
  return label;
}

}  // namespace

std::string GlobalHistoryRow::sizeText(const ReceivedTransferRecord& item) {
  // Only an absent size gets the dash; a size of 0 counts as known and goes to the formatter.
  if (!item.fileSize) return "\u2014";
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return L::byteCount(static_cast<std::int64_t>(std::min(*item.fileSize, largest)));
}

GlobalHistoryRow::GlobalHistoryRow(MacReceiverService& receiver, const ReceivedTransferRecord& item,
                                   const std::string& deviceName, QWidget* parent)
    : ReceivedFileButton(receiver, item, parent) {
  setObjectName("globalHistoryRow");
  setCursor(Qt::PointingHandCursor);
  const std::string breadcrumb = ReceivedHistoryPresentation::historicalDestinationBreadcrumb(item);
  const std::string size = sizeText(item);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 6);
  row->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  QLabel* device = captionLabel(qtext(deviceName), this);
  device->setObjectName("historyDevice");
  texts->addWidget(device);
  QLabel* file = plainLabel(qtext(item.filename), this);
  file->setObjectName("historyFile");
  styleFont(file, kSubheadline, false);
  texts->addWidget(file);
  auto* folder = new MiddleElidedLabel(qtext(breadcrumb), this);
  folder->setObjectName("historyFolder");
  styleFont(folder, kCaption, false);
  makeSecondary(folder);
  texts->addWidget(folder);
  // The stretch gives spare width to the three text lines, while size and time keep their natural
  // width.
  row->addLayout(texts, 1);

  auto* facts = new QVBoxLayout;
  facts->setSpacing(2);
  QLabel* sizeLabel = captionLabel(qtext(size), this);
  sizeLabel->setObjectName("historySize");
  sizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  facts->addWidget(sizeLabel);
  QLabel* time = captionLabel(qtext(L::formatTime(item.receivedAt)), this);
  time->setObjectName("historyTime");
  time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  facts->addWidget(time);
  row->addLayout(facts);
  // Read only after both columns are filled, since the layout's hint counts just what it holds by
  // then.
  setMinimumHeight(row->sizeHint().height());

  // The folder label may be cut to fit, so the tooltip carries the whole breadcrumb.
  setToolTip(plainToolTip(qtext(breadcrumb)));
  setAccessibleName(qtext(deviceName + ", " + item.filename + ", " + breadcrumb + ", " + size));
  setAccessibleDescription(catalogText("mac.history.reveal"));
}

GlobalReceivedHistorySection::GlobalReceivedHistorySection(MacReceiverService& receiver, bool expanded,
                                                           std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent), receiver_(receiver) {
  setObjectName("globalReceivedHistory");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  toggle_ = new QPushButton(this);
  toggle_->setObjectName("historyDisclosure");
  toggle_->setFlat(true);
  toggle_->setStyleSheet("QPushButton { border: none; text-align: left; padding: 0; }");
  auto* toggleRow = new QHBoxLayout(toggle_);
  toggleRow->setContentsMargins(0, 0, 0, 0);
  toggleRow->setSpacing(8);
  chevron_ = new DisclosureChevron(expanded, toggle_);
  toggleRow->addWidget(chevron_);
  title_ = plainLabel(catalogText("mac.receive.all_files"), toggle_);
  styleFont(title_, 1.1, true);
  toggleRow->addWidget(title_);
  toggleRow->addStretch(1);
  count_ = plainLabel({}, toggle_);
  count_->setObjectName("historyCount");
  styleFont(count_, kSubheadline, false);
  makeSecondary(count_);
  toggleRow->addWidget(count_);
  // Calling an empty std::function throws, so a section made without a callback needs this test.
  QObject::connect(toggle_, &QPushButton::clicked, this, [onToggle = std::move(onToggle)] {
    if (onToggle) onToggle();
  });
  column->addWidget(toggle_);
  body_ = new QWidget(this);
  bodyLayout_ = new QVBoxLayout(body_);
  bodyLayout_->setContentsMargins(0, 6, 0, 0);
  bodyLayout_->setSpacing(0);
  column->addWidget(body_);
  // Has to come last: showRecords uses the chevron, title, count, button and body made above.
  showRecords(expanded, true);
}

void GlobalReceivedHistorySection::showRecords(bool expanded, bool placesChanged) {
  // The limit applies to the records before logicalItems runs, so 100 records that include both
  // halves of one Live Photo give 99 rows.
  const auto items = ReceivedHistoryPresentation::logicalItems(
      ReceivedHistoryPresentation::allRecentTransfers(*receiver_.transferHistoryByDevice, recordLimit));
  // The member is declared as a plain QWidget; the cast is valid because the constructor stores a
  // DisclosureChevron in it.
  static_cast<DisclosureChevron*>(chevron_)->setOpen(expanded);
  const QString count = qtext(L::iPhonePeerFileCount(static_cast<std::int64_t>(items.size())));
  if (count_->text() != count) count_->setText(count);
  // QPushButton takes its size hint from its own text and icon, not from a layout inside it, so
  // the layout's height is passed on here, after the count has changed.
  toggle_->setMinimumHeight(toggle_->layout()->sizeHint().height());
  toggle_->setAccessibleName(title_->text() + ", " + count);
  body_->setVisible(expanded);

  // Out of the window at once, deleted on a later turn: the change may come from a click inside it.
  auto retire = [this](QWidget* widget) {
    // A row without a divider passes null here.
    if (widget == nullptr) return;
    widget->hide();
    // Leaves the layout now rather than at deletion, so that the positions used in the placement
    // loop below count current widgets only.
    bodyLayout_->removeWidget(widget);
    widget->deleteLater();
  };
  const bool showEmpty = expanded && items.empty();
  if (showEmpty && empty_ == nullptr) {
    empty_ = plainLabel(catalogText("mac.history.empty"), body_);
    empty_->setObjectName("historyEmpty");
    styleFont(empty_, kSubheadline, false);
    makeSecondary(empty_);
    bodyLayout_->addWidget(empty_);
    empty_->show();
  } else if (!showEmpty && empty_ != nullptr) {
    retire(empty_);
    empty_ = nullptr;
  }
  bodyLayout_->setContentsMargins(0, 6, 0, showEmpty ? 6 : 0);

  // Closed, the rows are not kept: they are made again, from the history then, when the section opens.
  const std::vector<ReceivedTransferRecord> shown = expanded ? items : std::vector<ReceivedTransferRecord>{};
  // The old rows by record id. Each row that a shown record claims is erased from the map, so what
  // is left after the loop has no record any more. This relies on ids being unique within the
  // list.
  std::map<UUID, Row> kept;
  for (const Row& row : rows_) kept.emplace(row.row->item().id, row);
  std::vector<Row> next;
  next.reserve(shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const ReceivedTransferRecord& item = shown[i];
    const std::string deviceName = receiver_.displayName(item.deviceID);
    Row row;
    if (auto at = kept.find(item.id); at != kept.end()) {
      row = at->second;
      kept.erase(at);
      // Only the button is replaced when something differs; the divider stays in the Row and
      // serves the new button.
      if (placesChanged || row.deviceName != deviceName || !(row.row->item() == item)) {
        retire(row.row);
        row.row = nullptr;
      }
    }
    if (row.row == nullptr) {
      row.row = new GlobalHistoryRow(receiver_, item, deviceName, body_);
      row.deviceName = deviceName;
    }
    const bool last = i + 1 == shown.size();
    // A divider belongs to the row above it. If the last of three records goes, the second row
    // becomes the last and gives up its divider; if a record follows it later, it gets a new one.
    if (last && row.divider != nullptr) {
      retire(row.divider);
      row.divider = nullptr;
    } else if (!last && row.divider == nullptr) {
      auto* divider = new QFrame(body_);
      divider->setObjectName("historyDivider");
      divider->setFrameShape(QFrame::HLine);
      divider->setFrameShadow(QFrame::Plain);
      divider->setForegroundRole(QPalette::Mid);
      row.divider = divider;
    }
    next.push_back(row);
  }
  // With the section closed nothing was claimed, so all old rows are retired here.
  for (auto& [id, row] : kept) {
    retire(row.row);
    retire(row.divider);
  }
  // Into place, moving only what is out of place: a new record at the top is one insertion.
  int at = 0;
  for (const Row& row : next) {
    // A row is followed by its divider, and a null divider takes no position: three rows fill
    // positions 0 to 4.
    for (QWidget* widget : {static_cast<QWidget*>(row.row), row.divider}) {
      if (widget == nullptr) continue;
      QLayoutItem* item = bodyLayout_->itemAt(at);
      // With rows A and B in place and N new at the top, N goes in at 0 and its divider at 1; A,
      // its divider and B are then found at 2, 3 and 4 and stay untouched.
      if (item == nullptr || item->widget() != widget) {
        bodyLayout_->removeWidget(widget);
        bodyLayout_->insertWidget(at, widget);
      }
      // New widgets start hidden. isHidden reads the widget's own flag, not whether the body is
      // visible, so rows already shown are left alone.
      if (widget->isHidden()) widget->show();
      ++at;
    }
  }
  // Stored last, once retired widgets have been dropped, so the next call does not meet a pointer
  // to one.
  rows_ = std::move(next);
}

}  // namespace kelmora
