#include "Mac/Receive/Views/GlobalReceivedHistorySection.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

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
  setMinimumHeight(row->sizeHint().height());

  setToolTip(plainToolTip(qtext(breadcrumb)));
  setAccessibleName(qtext(deviceName + ", " + item.filename + ", " + breadcrumb + ", " + size));
  setAccessibleDescription(catalogText("mac.history.reveal"));
}

GlobalReceivedHistorySection::GlobalReceivedHistorySection(MacReceiverService& receiver, bool expanded,
                                                           std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent) {
  setObjectName("globalReceivedHistory");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const auto items = ReceivedHistoryPresentation::logicalItems(
      ReceivedHistoryPresentation::allRecentTransfers(*receiver.transferHistoryByDevice, recordLimit));

  auto* toggle = new QPushButton(this);
  toggle->setObjectName("historyDisclosure");
  toggle->setFlat(true);
  toggle->setStyleSheet("QPushButton { border: none; text-align: left; padding: 0; }");
  auto* toggleRow = new QHBoxLayout(toggle);
  toggleRow->setContentsMargins(0, 0, 0, 0);
  toggleRow->setSpacing(8);
  toggleRow->addWidget(new DisclosureChevron(expanded, toggle));
  QLabel* title = plainLabel(catalogText("mac.receive.all_files"), toggle);
  styleFont(title, 1.1, true);
  toggleRow->addWidget(title);
  toggleRow->addStretch(1);
  QLabel* count = plainLabel(qtext(L::iPhonePeerFileCount(static_cast<std::int64_t>(items.size()))), toggle);
  count->setObjectName("historyCount");
  styleFont(count, kSubheadline, false);
  makeSecondary(count);
  toggleRow->addWidget(count);
  toggle->setMinimumHeight(toggleRow->sizeHint().height());
  toggle->setAccessibleName(title->text() + ", " + count->text());
  QObject::connect(toggle, &QPushButton::clicked, this, [onToggle = std::move(onToggle)] {
    if (onToggle) onToggle();
  });
  column->addWidget(toggle);
  if (!expanded) return;

  column->addSpacing(6);
  if (items.empty()) {
    QLabel* empty = plainLabel(catalogText("mac.history.empty"), this);
    empty->setObjectName("historyEmpty");
    styleFont(empty, kSubheadline, false);
    makeSecondary(empty);
    column->addWidget(empty);
    column->addSpacing(6);
    return;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ReceivedTransferRecord& item = items[i];
    column->addWidget(new GlobalHistoryRow(receiver, item, receiver.displayName(item.deviceID), this));
    if (i + 1 < items.size()) {
      auto* divider = new QFrame(this);
      divider->setObjectName("historyDivider");
      divider->setFrameShape(QFrame::HLine);
      divider->setFrameShadow(QFrame::Plain);
      divider->setForegroundRole(QPalette::Mid);
      column->addWidget(divider);
    }
  }
}

}  // namespace kelmora
