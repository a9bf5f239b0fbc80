/*
 * Shows the sections, the recent shootings and a connection footer, and reports the row the user
 * picks. refresh() gathers the inputs from the receiver and rebuilds the rows or the footer only
 * where these differ from what was last shown. It then marks the row the selection callback names.
 * The widget does not own the selection: a click goes out through choose_, and a later refresh
 * reads the outcome back. While refresh() runs, rebuilding_ keeps its own list changes from being
 * taken for clicks.
 */
#include "Mac/Shell/Views/MacMainSidebar.hpp"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ElidedLabel.hpp"
#include "Mac/Shell/MacMainSidebarRules.hpp"
#include "Mac/Shell/ShellReceiver.hpp"
#include "Mac/Shell/Views/ShellWidgets.hpp"

namespace kelmora {

namespace {

using Row = MacMainSidebarSelection::Row;

// Item data under these roles ties a list row to a selection. They lie above Qt::UserRole so that
// they do not collide with the roles Qt uses itself.
constexpr int kRowRole = Qt::UserRole + 1;
constexpr int kShootingRole = Qt::UserRole + 2;

QString text(std::string_view key) {
  return toQString(L::text(key));
}

// The shooting identifier is stored for section rows too, but tagOf reads it back only for a
// recent shooting.
void tag(QListWidgetItem* item, const MacMainSidebarSelection& selection) {
  item->setData(kRowRole, static_cast<int>(selection.row));
  item->setData(kShootingRole, QString::fromStdString(selection.recentShootingID.string()));
}

// The reverse of tag(). It gives none for a null item, for the untagged header above the recent
// shootings, and for a recent row whose identifier does not parse.
std::optional<MacMainSidebarSelection> tagOf(const QListWidgetItem* item) {
  if (item == nullptr || !item->data(kRowRole).isValid()) {
    return std::nullopt;
  }
  auto row = static_cast<Row>(item->data(kRowRole).toInt());
  if (row != Row::recentShooting) {
    return MacMainSidebarSelection::section(row);
  }
  auto id = UUID::parse(item->data(kShootingRole).toString().toStdString());
  if (!id) return std::nullopt;
  return MacMainSidebarSelection::recent(*id);
}

// The layout must stay a QHBoxLayout: the row builders cast widget->layout() to that type without
// a check.
QWidget* rowWidget(QWidget* parent) {
  auto* widget = new QWidget(parent);
  auto* layout = new QHBoxLayout(widget);
  layout->setContentsMargins(6, 2, 6, 2);
  layout->setSpacing(6);
  return widget;
}

// The footer's small type, on `label`.
QLabel* asCaption(QLabel* label, bool secondary) {
  QFont font = label->font();
  // Scales the label's present size, so a second call on the same label would shrink it again; 13
  // pt becomes 11.05 pt.
  font.setPointSizeF(font.pointSizeF() * 0.85);
  label->setFont(font);
  if (secondary) {
    // A palette role rather than a fixed colour, so the dimmed text follows a change of appearance
    // by itself.
    label->setForegroundRole(QPalette::PlaceholderText);
  }
  return label;
}

QLabel* captionLabel(const QString& content, QWidget* parent, bool secondary) {
  return asCaption(makePlainLabel(content, parent), secondary);
}

}  // namespace

// Sets up only the empty list and footer frame; the rows and devices come with the first
// refresh(). The receiver is held by reference and must outlive the sidebar.
MacMainSidebar::MacMainSidebar(ShellReceiver& receiver, std::function<MacMainSidebarSelection()> selection,
                               std::function<void(std::optional<MacMainSidebarSelection>)> choose,
                               QWidget* parent)
    : QWidget(parent), receiver_(receiver), selection_(std::move(selection)), choose_(std::move(choose)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  list_ = new QListWidget(this);
  list_->setObjectName("sidebarList");
  list_->setAccessibleName(text("mac.mode.selector"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The list takes all spare height through its stretch of 1, and the footer keeps its own height
  // below it.
  layout->addWidget(list_, 1);

  footer_ = new QFrame(this);
  footer_->setObjectName("connectionFooter");
  footerLayout_ = new QVBoxLayout(footer_);
  footerLayout_->setContentsMargins(10, 10, 10, 10);
  footerLayout_->setSpacing(6);
  auto* footerHolder = new QWidget(this);
  auto* holderLayout = new QVBoxLayout(footerHolder);
  holderLayout->setContentsMargins(10, 0, 10, 10);
  holderLayout->addWidget(footer_);
  // The object name in the selector confines border and background to the frame; without it the
  // labels inside would be styled as well.
  footer_->setStyleSheet(
      "#connectionFooter { border: 0.5px solid palette(mid); border-radius: 8px;"
      " background: palette(base); }");
  layout->addWidget(footerHolder, 0);

  // This signal also fires when code changes the selection, which is why userChoseRow checks
  // rebuilding_ first.
  connect(list_, &QListWidget::itemSelectionChanged, this, &MacMainSidebar::userChoseRow);
}

void MacMainSidebar::refresh(const std::optional<std::string>& shootingDetail, bool shootingIsLive) {
  // Must be set before the rows are cleared and stay set until showSelection() is done, since both
  // can change the selection.
  rebuilding_ = true;
  RowInputs rows{shootingDetail, shootingIsLive,
                 MacMainSidebarRules::recentShootings(receiver_.liveHistory()), std::nullopt};
  if (auto live = receiver_.liveShootingStatus()) rows.liveSessionID = live->sessionID;
  // An empty shownRows_ equals no inputs, so the first refresh and the one after a palette change
  // do rebuild. The new inputs are stored only after the rows were built from them.
  if (shownRows_ != rows) {
    rebuildRows(rows);
    shownRows_ = std::move(rows);
  }
  FooterInputs footer{
      MacMainSidebarRules::receiveStatusLine(receiver_.isListening(), receiver_.discoveryUnavailable()),
      MacMainSidebarRules::footerDevices(receiver_.connectedPeers(), receiver_.pairedDeviceFolders())};
  // Compared apart from the rows, so a device that connects leaves the list and its scroll
  // position alone.
  if (shownFooter_ != footer) {
    rebuildFooter(footer);
    shownFooter_ = std::move(footer);
  }
  // Runs even when nothing was rebuilt, because the selection may have changed by itself; after a
  // rebuild it restores the mark that clearing the list removed.
  showSelection();
  rebuilding_ = false;
}

void MacMainSidebar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The live dot and the connected colour come from the palette: a new one is shown at the next refresh.
  if (event->type() == QEvent::PaletteChange) {
    shownRows_.reset();
    shownFooter_.reset();
  }
}

void MacMainSidebar::rebuildRows(const RowInputs& inputs) {
  const std::optional<std::string>& shootingDetail = inputs.shootingDetail;
  const bool shootingIsLive = inputs.shootingIsLive;
  // Row widgets go now, not on a later turn, so no stale row outlives a rebuild.
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    // The pointer is fetched before removeItemWidget, because afterwards the list can no longer
    // name the widget.
    if (QWidget* widget = list_->itemWidget(item)) {
      list_->removeItemWidget(item);
      delete widget;
    }
  }
  list_->clear();
  // Every section row has the same shape: an image, its label and, for the shootings row, the live dot
  // and the progress detail at its end.
  auto addSection = [&](std::string_view key, std::string_view symbol, Row row) {
    // Giving the list as parent appends the item, so the order of these calls is the order of the
    // rows.
    auto* item = new QListWidgetItem(list_);
    tag(item, MacMainSidebarSelection::section(row));
    QWidget* widget = rowWidget(list_);
    auto* layout = static_cast<QHBoxLayout*>(widget->layout());
    QLabel* icon = makePlainLabel({}, widget);
    icon->setFixedWidth(16);
    icon->setPixmap(shellIcon(symbol).pixmap(16, 16));
    layout->addWidget(icon);
    layout->addWidget(makePlainLabel(text(key), widget));
    layout->addSpacing(4);
    // The stretch pushes whatever is added later, such as the live dot and the detail, to the
    // right end of the row.
    layout->addStretch();
    widget->setAccessibleName(text(key));
    // The row is handed back before it is attached, so that the shootings row can gain its extra
    // widgets before finish() measures it.
    return std::pair{item, widget};
  };
  auto finish = [this](QListWidgetItem* item, QWidget* widget) {
    // The list does not take a row's height from its widget, so the hint is copied. It has to be
    // read once the row is complete, or later additions would not be counted.
    item->setSizeHint(widget->sizeHint());
    list_->setItemWidget(item, widget);
  };
  auto [receive, receiveRow] = addSection("mac.mode.receive", "iphone.and.arrow.forward", Row::receive);
  finish(receive, receiveRow);
  auto [send, sendRow] = addSection("mac.send_to_iphone.section", "arrow.up.forward.app", Row::send);
  finish(send, sendRow);
  auto [shootings, shootingsRow] = addSection("mac.mode.shooting", "camera", Row::shootings);
  shootingsRow->setObjectName("shootingsRow");
  auto* shootingsLayout = static_cast<QHBoxLayout*>(shootingsRow->layout());
  if (shootingIsLive) {
    auto* dot = new ShellDot(7, shellLiveColor(palette()), shootingsRow);
    dot->setObjectName("liveDot");
    shootingsLayout->addWidget(dot);
  }
  if (shootingDetail) {
    QLabel* detail = captionLabel(toQString(*shootingDetail), shootingsRow, true);
    detail->setObjectName("shootingDetail");
    shootingsLayout->addWidget(detail);
  }
  finish(shootings, shootingsRow);
  auto [convert, convertRow] =
      addSection("mac.mode.image_convert", "arrow.triangle.2.circlepath.camera", Row::imageConvert);
  finish(convert, convertRow);

  const auto& recent = inputs.recent;
  // Without recent shootings the header is left out too, and the list ends with the sections.
  if (recent.empty()) {
    return;
  }
  auto* header = new QListWidgetItem(text("mac.sidebar.recent"), list_);
  // Without flags the header can be neither selected nor clicked, and it carries no tag, so it
  // never matches a wanted selection.
  header->setFlags(Qt::NoItemFlags);
  header->setData(Qt::AccessibleTextRole, text("mac.sidebar.recent"));
  QFont headerFont = header->font();
  headerFont.setBold(true);
  header->setFont(headerFont);
  for (const auto& summary : recent) {
    // An empty optional equals no identifier, so with no live shooting every row gets the stack
    // image.
    bool isLive = inputs.liveSessionID == summary.sessionID;
    auto* item = new QListWidgetItem(list_);
    tag(item, MacMainSidebarSelection::recent(summary.sessionID));
    QWidget* row = rowWidget(list_);
    row->setObjectName("recentRow");
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    QLabel* image = makePlainLabel({}, row);
    image->setObjectName(isLive ? "liveImage" : "stackImage");
    image->setFixedWidth(16);
    image->setPixmap(
        shellIcon(isLive ? "dot.radiowaves.left.and.right" : "square.stack.3d.up").pixmap(16, 16));
    layout->addWidget(image);
    auto* name = new ElidedLabel(toQString(summary.name), row);
    name->setObjectName("recentName");
    name->setMinimumWidth(20);
    // Ignored keeps a long name from asking for more width than the sidebar has; it takes the
    // space left over and is elided, down to 20 pixels.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(name, 1);
    layout->addSpacing(4);
    QLabel* count = captionLabel(QString::number(summary.photoCount), row, true);
    count->setObjectName("recentCount");
    layout->addWidget(count);
    row->setAccessibleName(toQString(summary.name));
    item->setSizeHint(row->sizeHint());
    list_->setItemWidget(item, row);
  }
}

void MacMainSidebar::rebuildFooter(const FooterInputs& inputs) {
  // takeAt hands over the layout item but not the widget it refers to, so both are deleted, the
  // widget first while the item can still name it.
  while (QLayoutItem* item = footerLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const auto& line = inputs.line;
  // Any state other than receiving gets the warning colour on the dot.
  const bool receiving = line.state == MacMainSidebarRules::ReceiveStatusLine::State::receiving;
  auto* header = new QWidget(footer_);
  header->setObjectName("footerHeader");
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->setSpacing(6);
  auto* dot = new ShellDot(7, receiving ? shellLiveColor(palette()) : shellWarningColor(palette()), header);
  dot->setObjectName("listeningDot");
  headerLayout->addWidget(dot);
  QLabel* state = captionLabel(toQString(line.title), header, false);
  state->setObjectName("listeningText");
  QFont bold = state->font();
  bold.setWeight(QFont::DemiBold);
  state->setFont(bold);
  headerLayout->addWidget(state);
  headerLayout->addStretch();
  QLabel* lock = makePlainLabel({}, header);
  lock->setPixmap(shellIcon("lock.fill").pixmap(12, 12));
  lock->setToolTip(text("connection.encrypted_hint"));
  lock->setAccessibleName(text("connection.encrypted"));
  headerLayout->addWidget(lock);
  footerLayout_->addWidget(header);
  // A child added to a parent that is already visible starts hidden, so each new footer widget is
  // shown explicitly.
  header->show();
  if (line.detail) {
    QLabel* detail = captionLabel(toQString(*line.detail), footer_, true);
    detail->setObjectName("discoveryDetail");
    detail->setWordWrap(true);
    // Lets the user mark and copy the detail text.
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    footerLayout_->addWidget(detail);
    detail->show();
  }

  const auto& devices = inputs.devices;
  if (devices.empty()) {
    QLabel* none = captionLabel(text("mac.sidebar.no_devices"), footer_, true);
    none->setObjectName("noDevices");
    footerLayout_->addWidget(none);
    none->show();
    // The placeholder stands in for the device lines, so nothing follows it.
    return;
  }
  for (const auto& device : devices) {
    auto* line = new QWidget(footer_);
    line->setObjectName("footerDevice");
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel* phone = makePlainLabel({}, line);
    phone->setPixmap(shellIcon("iphone").pixmap(12, 12));
    layout->addWidget(phone);
    QLabel* name = asCaption(new ElidedLabel(toQString(device.name), line), false);
    name->setObjectName("deviceName");
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setMinimumWidth(20);
    layout->addWidget(name, 1);
    layout->addSpacing(4);
    // A device that is not connected gets the dimmed role. A connected one keeps the WindowText
    // role, which the palette change below relies on: with the dimmed role, setting WindowText
    // would not show.
    QLabel* status = captionLabel(toQString(device.status), line, !device.connected);
    status->setObjectName("deviceStatus");
    if (device.connected) {
      QPalette palette = status->palette();
      palette.setColor(QPalette::WindowText, shellLiveColor(palette));
      status->setPalette(palette);
    }
    layout->addWidget(status);
    // Name and status are joined so that the line reads as one phrase.
    line->setAccessibleName(toQString(device.name + " " + device.status));
    footerLayout_->addWidget(line);
    line->show();
  }
}

void MacMainSidebar::showSelection() {
  MacMainSidebarSelection wanted = selection_();
  // Left as it is when it shows the wanted row already: the window refreshes at every step of a
  // transfer, and clearing and setting the same row again repainted the list each time.
  const auto selected = list_->selectedItems();
  // The current item is compared as well as the selection, since Qt tracks the two separately and
  // keyboard movement starts from the current one.
  if (selected.size() == 1 && tagOf(selected.front()) == wanted && list_->currentItem() == selected.front())
    return;
  // If no row carries the wanted tag, for example a shooting that has left the recent list, the
  // list is left with nothing selected.
  list_->clearSelection();
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    if (tagOf(item) == wanted) {
      item->setSelected(true);
      list_->setCurrentItem(item);
      return;
    }
  }
}

// Turns a selection change into a call of choose_. With no row selected the value passed is empty,
// and the receiver of the call decides what that means.
void MacMainSidebar::userChoseRow() {
  if (rebuilding_) {
    return;
  }
  auto selected = list_->selectedItems();
  std::optional<MacMainSidebarSelection> value;
  if (!selected.isEmpty()) {
    value = tagOf(selected.front());
  }
  // Choosing what is already selected is not reported, so the callback runs only for an actual
  // change.
  if (value == std::optional(selection_())) {
    return;
  }
  choose_(value);
}

}  // namespace kelmora
