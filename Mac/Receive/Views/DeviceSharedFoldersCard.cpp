/*
 * Builds the card that shows which of this computer's folders one phone may use, and the sheet
 * that hosts the card. Every change goes through the receiver: buttons and menu items call it, and
 * its revision and row subscriptions come back into a refresh that throws the content away and
 * builds it again. The banner is the one piece of state the card keeps across those refreshes, so
 * whoever changes it goes through the same setter. Replaced widgets are deleted later, because a
 * refresh often starts from a click inside one of them.
 */
#include "Mac/Receive/Views/DeviceSharedFoldersCard.hpp"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "Mac/Folders/MacDeviceTransferLocationPermissions.hpp"
#include "Mac/Folders/MacTransferLocationStore.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/LazyRowColumn.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"
#include "Mac/Foundation/Views/SelectableOnPointer.hpp"
#include "Mac/Foundation/Views/SymbolIcon.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"
#include "Mac/Receive/Views/ReceiverFolderPanels.hpp"
#include "Mac/Receive/Views/SettingsIPhonesPane.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"

namespace kelmora {

using namespace ReceiveWidgets;

namespace {

// The theme's success and warning colours and the desktop accent; the card sits below the shell, so it
// keeps its own copies of the light-appearance values.
const QColor kLive(0x1A, 0x7F, 0x4B);
const QColor kWarning(0xA8, 0x64, 0x00);
const QColor kAccent(0x0A, 0x84, 0xFF);

// Takes the colour by value, so the caller's constant keeps its own alpha. The result is
// "#AARRGGBB", alpha first, which is the order Qt style sheets expect for eight hex digits.
QString rgba(QColor color, qreal alpha) {
  color.setAlphaF(alpha);
  return color.name(QColor::HexArgb);
}

// Hands back the label it was given, so a label can be created, styled and stored in one
// expression.
QLabel* sized(QLabel* label, qreal factor, bool semibold = false) {
  styleFont(label, factor, semibold);
  return label;
}

// A small capsule: status text (with a dot) in its colour over the same colour at low opacity.
QLabel* pill(const QString& text, const QColor& color, bool dot, QWidget* parent) {
  QLabel* label = plainLabel(dot ? QStringLiteral("\u25CF ") + text : text, parent);
  styleFont(label, 0.85, true);
  label->setStyleSheet(
      QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 1px 7px; }")
          .arg(color.name(), rgba(color, 0.16)));
  // Fixed in both directions, so the capsule hugs its text instead of being stretched by the row's
  // layout.
  label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Screen readers get the bare status; the dot in the visible text is decoration.
  label->setAccessibleName(text);
  return label;
}

// A hairline in the style's mid colour, starting `indent` pixels in. Painted by itself: a style sheet
// per line made each pane switch re-style every row.
class CardDivider final : public QFrame {
 public:
  CardDivider(QWidget* parent, int indent) : QFrame(parent), indent_(indent) {
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Read at each paint rather than kept, so the line follows a palette change without being
    // told.
    QColor colour = palette().color(QPalette::Mid);
    colour.setAlphaF(0.6);
    // The width is clamped because a narrow parent can be smaller than the indent: at width 30 and
    // indent 48 the rectangle is 0 wide and nothing is drawn, where the plain difference would be
    // -18.
    QPainter(this).fillRect(QRect(indent_, 0, std::max(0, width() - indent_), 1), colour);
  }

 private:
  int indent_ = 0;
};

QFrame* divider(QWidget* parent, int indent = 0) {
  return new CardDivider(parent, indent);
}

// A folder row's symbol: the style's folder on a rounded tile of the accent, drawn once per style.
QPixmap folderTile(const QWidget* widget) {
  // The ratio is part of the key as well as the style, so a window on a screen with another scale
  // gets its own tile. At ratio 2 the pixmap has 52 by 52 device pixels, while all drawing below
  // still counts in 26 by 26 logical units.
  const qreal ratio = widget->devicePixelRatioF();
  const QString key = QStringLiteral("sharedFolderTile.%1.%2").arg(widget->style()->name()).arg(ratio);
  return keptPixmap(key, [&] {
    QPixmap tile(QSize(26, 26) * ratio);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = kAccent;
    fill.setAlphaF(0.12);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, 0, 26, 26), 6, 6);
    // An offset of 5 centres the 16 pixel icon in the 26 pixel tile: (26 - 16) / 2.
    painter.drawPixmap(QPointF(5, 5), standardPixmap(widget, QStyle::SP_DirIcon, 16));
    // The painter is declared after the pixmap and would still be active at the return, so it is
    // ended before the pixmap is handed out.
    painter.end();
    return tile;
  });
}

// A glyph drawn as text in a tint, hidden from accessibility: the banners' and empty state's symbols.
QLabel* glyph(const QString& symbol, const QColor& color, qreal factor, QWidget* parent) {
  QLabel* label = plainLabel(symbol, parent);
  styleFont(label, factor, true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  label->setAccessibleName({});
  label->setAccessibleDescription({});
  label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  return label;
}

// Lets the height of wrapped text inside `widget` reach the card's layout and its host's.
void wrapsText(QWidget* widget) {
  // sizePolicy() returns a copy, so the changed policy has to be set again to take effect.
  QSizePolicy policy = widget->sizePolicy();
  policy.setHeightForWidth(true);
  widget->setSizePolicy(policy);
}

// The information symbol as the style draws it: the text glyph is missing from common desktop fonts.
QLabel* infoSymbol(int size, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setPixmap(standardPixmap(parent, QStyle::SP_MessageBoxInformation, size));
  label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  return label;
}

// A shared folder's row. It switches its two buttons to their icon form when their text form would
// squeeze the folder's name, and back when there is room again.
class SharedFolderRow : public QWidget {
 public:
  // The buttons must arrive with their full text and the texts widget with its labels: the button
  // captions and their width are taken once here, as the later icon form would give the wrong
  // values. The 6 is the spacing between the two buttons in folderRow's layout.
  SharedFolderRow(QWidget* parent, QWidget* texts, QPushButton* open, QPushButton* stop)
      : QWidget(parent), texts_(texts), open_(open), stop_(stop) {
    openText_ = open_->text();
    stopText_ = stop_->text();
    textButtonsWidth_ = open_->sizeHint().width() + 6 + stop_->sizeHint().width();
  }
  bool compact() const { return compact_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Margins, the icon and the spacings around the folder's name, which keeps its natural width first.
    const int fixed = 24 + 26 + 2 * 10 + 8;
    // These numbers mirror folderRow's layout and must change with it: 24 + 26 + 20 + 8 = 78. With
    // a name line of 200 and buttons of 180, the row turns to icons below 458 pixels. The path
    // label has an ignored width, so a deep path adds nothing to the texts' size hint and cannot
    // force the icon form.
    setCompact(event->size().width() < fixed + texts_->sizeHint().width() + textButtonsWidth_);
  }

 private:
  // Does nothing when the form stays the same, since new texts and icons invalidate the layout on
  // every resize otherwise. The threshold rests on the width stored at construction, not on the
  // buttons' present size, so switching form cannot move the threshold and make the row flip back
  // and forth.
  void setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    open_->setText(compact ? QString() : openText_);
    stop_->setText(compact ? QString() : stopText_);
    open_->setIcon(compact ? style()->standardIcon(QStyle::SP_DirOpenIcon) : QIcon());
    stop_->setIcon(compact ? style()->standardIcon(QStyle::SP_DialogCancelButton) : QIcon());
  }

  // Plain pointers to widgets that folderRow makes this row's children right after construction;
  // Qt's parent ownership deletes them with the row.
  QWidget* texts_;
  QPushButton* open_;
  QPushButton* stop_;
  QString openText_;
  QString stopText_;
  int textButtonsWidth_ = 0;
  bool compact_ = false;
};

}  // namespace

// Renewal is tested before the note, because a row needing renewal carries a note as well and
// would otherwise read as merely unavailable. This is the same precedence as the status pill in
// folderRow.
QString DeviceSharedFoldersCard::menuTitle(const TransferLocationRow& row) {
  const QString name = qtext(row.displayName);
  if (row.needsRenewal) return name + QStringLiteral(" \u2014 ") + catalogText("mac.folders.status.renew");
  if (row.availabilityNote) {
    return name + QStringLiteral(" \u2014 ") + catalogText("mac.folders.status.unavailable");
  }
  return name;
}

// Uses the settings pane's own shortening, so a path reads the same in both places.
QString DeviceSharedFoldersCard::pathCaption(const std::string& path) {
  return qtext(SettingsIPhonesPane::displayPath(path));
}

DeviceSharedFoldersCard::DeviceSharedFoldersCard(MacReceiverService& receiver, std::string deviceID,
                                                 std::function<void()> onOpenLibrary,
                                                 std::optional<FolderShareOutcome> banner, QWidget* parent)
    : DashboardCard(parent),
      receiver_(receiver),
      deviceID_(std::move(deviceID)),
      onOpenLibrary_(std::move(onOpenLibrary)),
      banner_(std::move(banner)) {
  setObjectName("deviceSharedFoldersCard");
  ReceiverFolderPanels::installIfMissing(receiver_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  auto* line = new QHBoxLayout(header);
  line->setContentsMargins(12, 10, 12, 10);
  line->setSpacing(8);
  QLabel* heading = sized(plainLabel(catalogText("mac.device.shared_folders"), header), 1.0, true);
  line->addWidget(heading, 0, Qt::AlignBaseline);
  // Starts empty; the first refresh fills in the numbers.
  count_ = sized(plainLabel({}, header), 0.85);
  count_->setObjectName("sharedFoldersCount");
  makeSecondary(count_);
  line->addWidget(count_, 0, Qt::AlignBaseline);
  line->addStretch(1);
  shareButton_ = new QToolButton(header);
  shareButton_->setObjectName("shareFolderMenuButton");
  shareButton_->setAutoRaise(true);
  shareButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  shareButton_->setIcon(symbolIcon("plus"));
  shareButton_->setText(catalogText("mac.device.share_folder"));
  shareButton_->setToolTip(catalogText("mac.device.share_only_this"));
  shareButton_->setAccessibleName(catalogText("mac.device.share_folder"));
  shareButton_->setPopupMode(QToolButton::InstantPopup);
  shareMenu_ = new QMenu(shareButton_);
  shareMenu_->setObjectName("shareFolderMenu");
  shareMenu_->setToolTipsVisible(true);
  shareButton_->setMenu(shareMenu_);
  // Rebuilds at every opening, whatever the stale flag says. The flag serves callers of
  // shareMenu(), who read the menu without opening it.
  connect(shareMenu_, &QMenu::aboutToShow, this, [this] { rebuildShareMenu(); });
  line->addWidget(shareButton_);
  column->addWidget(header);
  column->addWidget(divider(this));

  // Below the header: banner, rows or empty state, rebuilt from scratch on every refresh.
  content_ = new QWidget(this);
  wrapsText(content_);
  new QVBoxLayout(content_);
  content_->layout()->setContentsMargins(0, 0, 0, 0);
  content_->layout()->setSpacing(0);
  column->addWidget(content_);

  // A live region for screen readers: it stays out of sight, and each announcement changes its name.
  announcement_ = new QLabel(this);
  announcement_->setObjectName("sharedFoldersAnnouncement");
  announcement_->setTextFormat(Qt::PlainText);
  announcement_->setFixedSize(1, 1);
  announcement_->setStyleSheet(QStringLiteral("QLabel { color: transparent; }"));
  column->addWidget(announcement_);

  // Runs only after the header, content and announcement widgets exist, as it writes to them. The
  // subscriptions below skip their first value because this call has already shown the current
  // state; without that the card would be built again at once.
  refresh();
  revision_ =
      receiver_.folderAccessRevision.subscribe([this](std::int64_t) { refresh(); }, {.skipFirst = true});
  // An availability change republishes the rows without a revision change.
  rows_ = receiver_.transferLocationRows.subscribe(
      [this](const std::vector<TransferLocationRow>&) { refresh(); }, {.skipFirst = true});
}

QString DeviceSharedFoldersCard::lastAnnouncement() const {
  return announcement_->text();
}

// The new name is set before either event goes out, since a screen reader may read it as soon as
// it is notified. The name change describes the update, and the alert asks for it to be spoken.
void DeviceSharedFoldersCard::announce(const QString& text) {
  announcement_->setText(text);
  announcement_->setAccessibleName(text);
  QAccessibleEvent changed(announcement_, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
  QAccessibleEvent alert(announcement_, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

// The host hears of the new banner before the refresh, so a host that rebuilds its page has the
// current one to hand to the next card. The callback must not delete this card on the spot,
// because refresh() still runs on it afterwards. Passing no banner when there was none still
// notifies and refreshes.
void DeviceSharedFoldersCard::setBanner(std::optional<FolderShareOutcome> banner) {
  banner_ = std::move(banner);
  if (onBannerChanged) onBannerChanged(banner_);
  refresh();
}

void DeviceSharedFoldersCard::shareNew() {
  FolderShareOutcome outcome = receiver_.shareNewFolder(deviceID_);
  if (outcome.kind == FolderShareOutcome::Kind::cancelled) return;
  // The name and the kind are read out first, because the outcome is moved into the banner below
  // and must not be read after that.
  const std::string name = outcome.name;
  const bool shared = outcome.kind == FolderShareOutcome::Kind::shared;
  setBanner(std::move(outcome));
  // Only a successful share is announced; a rejected or already shared folder is reported by the
  // banner alone.
  if (shared) {
    announce(qtext(L::format("mac.device.shared_banner",
                             {CatalogArgument(name), CatalogArgument(receiver_.displayName(deviceID_))})));
  }
}

// Relies on the banner as the record of what to take back, so each share can be undone once: the
// banner is cleared before anything else happens, and a second call finds none and returns.
void DeviceSharedFoldersCard::undoShare() {
  if (!banner_ || banner_->kind != FolderShareOutcome::Kind::shared) return;
  // Held here: a host that rebuilds on the revision change may replace this card meanwhile.
  const FolderShareOutcome share = *banner_;
  // From here on only locals are used after the banner is cleared, so the rest of the undo does
  // not depend on this card's fields.
  MacReceiverService& receiver = receiver_;
  const std::string deviceID = deviceID_;
  setBanner(std::nullopt);
  // Must come before the check below: while this phone still holds the folder, the list of its
  // devices would not be empty and the folder would never leave the library. If a second phone was
  // given the folder in the meantime, that phone remains in the list and the folder stays.
  receiver.unshareFolder(share.locationID, deviceID);
  // Only a folder this very share brought into the library goes again, and only while no other phone
  // has been given it; a folder that was there before stays.
  if (share.addedToLibrary && share.locationID != receiver.transferLocations().primaryID() &&
      receiver.locationPermissions().deviceIDs(share.locationID).empty()) {
    receiver.removeTransferLocation(share.locationID);
  }
}

// The reference usually points at the ID captured by the clicked button's connection. Clearing the
// banner already refreshes and replaces that button's row, and the ID stays readable only because
// refresh() defers the deletion.
void DeviceSharedFoldersCard::unshare(const UUID& locationID) {
  setBanner(std::nullopt);
  receiver_.unshareFolder(locationID, deviceID_);
  announce(catalogText("mac.device.unshare_hint"));
}

QMenu* DeviceSharedFoldersCard::shareMenu() {
  if (shareMenuStale_) rebuildShareMenu();
  return shareMenu_;
}

// Lists just the library folders this phone does not have yet. With three in the library and one
// allowed, the menu shows the heading and two folders; with all three allowed, the heading is left
// out too and only the picker entry and the footer remain.
void DeviceSharedFoldersCard::rebuildShareMenu() {
  shareMenuStale_ = false;
  shareMenu_->clear();
  const auto allowed = receiver_.locationPermissions().allowedIDs(deviceID_);
  bool sectionOpened = false;
  for (const auto& row : receiver_.transferLocationRows.value()) {
    if (allowed.contains(row.id)) continue;
    if (!sectionOpened) {
      shareMenu_->addSection(catalogText("mac.device.share_from_library"));
      sectionOpened = true;
    }
    QAction* item = shareMenu_->addAction(menuTitle(row));
    item->setObjectName("shareLibraryFolder");
    // Copied, because the loop's row is a reference into the receiver's published list, which may
    // have been replaced by the time the item is chosen.
    const UUID id = row.id;
    connect(item, &QAction::triggered, this, [this, id] {
      receiver_.shareFolder(id, deviceID_);
      // Drops the banner of an earlier share, so its Undo does not stay on screen next to a newer
      // share it has nothing to do with.
      setBanner(std::nullopt);
    });
  }
  shareMenu_->addSeparator();
  QAction* other = shareMenu_->addAction(catalogText("mac.device.share_other"));
  other->setObjectName("shareOtherFolder");
  // Queued: the picker is modal and must not open while the menu is still closing.
  connect(
      other, &QAction::triggered, this, [this] { shareNew(); }, Qt::QueuedConnection);
  QAction* footer = shareMenu_->addAction(catalogText("mac.device.share_only_this"));
  footer->setObjectName("shareMenuFooter");
  // Disabled so that it reads as a note: it can be seen but not chosen.
  footer->setEnabled(false);
}

// Adds nothing when there is no banner to show, so the rows then start directly under the header.
// Otherwise it adds the banner and a divider, and must run on the emptied layout before the rows
// are added to stay on top.
void DeviceSharedFoldersCard::buildBanner(QVBoxLayout* into) {
  if (!banner_ || banner_->kind == FolderShareOutcome::Kind::cancelled) return;
  const FolderShareOutcome& outcome = *banner_;
  // The neutral defaults serve the already shared case, which sets only a text. Its empty symbol
  // later selects the style's information icon instead of a text glyph.
  QColor tint = secondaryColor(palette());
  QString symbol;
  QString text;
  switch (outcome.kind) {
    case FolderShareOutcome::Kind::shared: {
      tint = kLive;
      symbol = QStringLiteral("\u2714");
      const std::string device = receiver_.displayName(deviceID_);
      text = qtext(
          L::format(outcome.addedToLibrary ? "mac.device.shared_banner" : "mac.device.shared_banner_existing",
                    {CatalogArgument(outcome.name), CatalogArgument(device)}));
      break;
    }
    case FolderShareOutcome::Kind::alreadyShared:
      text = qtext(L::format("mac.device.already_shared", {CatalogArgument(outcome.name)}));
      break;
    case FolderShareOutcome::Kind::rejected:
      tint = kWarning;
      symbol = QStringLiteral("\u26A0");
      text = catalogText("mac.device.share_rejected") + QLatin1Char(' ') + qtext(outcome.message);
      break;
    case FolderShareOutcome::Kind::cancelled:
      return;
  }
  auto* banner = new QWidget(content_);
  banner->setObjectName("shareBannerRow");
  wrapsText(banner);
  banner->setAttribute(Qt::WA_StyledBackground);
  // The selector names this one widget, so the tint is not applied again to the labels and buttons
  // inside it, where the translucent layers would add up.
  banner->setStyleSheet(QStringLiteral("#shareBannerRow { background: %1; }").arg(rgba(tint, 0.10)));
  banner->setAccessibleName(text);
  // The text, then its actions on a line of their own under it: side by side, the buttons alone were
  // wider than the phone's page in the smallest settings window.
  auto* grid = new QGridLayout(banner);
  grid->setContentsMargins(12, 9, 12, 9);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  // The text column takes all spare width, which keeps the symbol at the left edge and the close
  // button at the right.
  grid->setColumnStretch(1, 1);
  grid->addWidget(symbol.isEmpty() ? infoSymbol(16, banner) : glyph(symbol, tint, 1.0, banner), 0, 0,
                  Qt::AlignTop);
  QLabel* label = sized(plainLabel(text, banner), 0.95);
  label->setObjectName("shareBanner");
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  grid->addWidget(label, 0, 1);
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  if (outcome.kind == FolderShareOutcome::Kind::shared) {
    auto* undo = new QPushButton(catalogText("common.undo"), banner);
    undo->setObjectName("undoShare");
    // A direct call is enough here although the undo replaces this very button: refresh() only
    // schedules the old banner for deletion.
    connect(undo, &QPushButton::clicked, this, [this] { undoShare(); });
    line->addWidget(undo, 0, Qt::AlignTop);
    // The button exists only when the host can open the library. The folder access sheet passes no
    // callback, so its banner offers Undo alone.
    if (onOpenLibrary_) {
      auto* library = new QPushButton(catalogText("mac.device.open_library"), banner);
      library->setObjectName("openFolderLibrary");
      library->setFlat(true);
      library->setCursor(Qt::PointingHandCursor);
      library->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(kAccent.name()));
      connect(library, &QPushButton::clicked, this, [this] { onOpenLibrary_(); });
      line->addWidget(library, 0, Qt::AlignTop);
    }
  } else if (outcome.kind == FolderShareOutcome::Kind::rejected) {
    auto* other = new QPushButton(catalogText("mac.device.share_choose_other"), banner);
    other->setObjectName("shareChooseOther");
    // Queued so that the click is over before the blocking picker opens and before the new outcome
    // replaces the banner holding this button.
    connect(
        other, &QPushButton::clicked, this, [this] { shareNew(); }, Qt::QueuedConnection);
    line->addWidget(other, 0, Qt::AlignTop);
  }
  // The line belongs to nobody until the grid takes it. The already shared banner has no actions,
  // so its empty line is deleted here instead of leaving a blank second row.
  if (line->count() > 0) {
    line->addStretch(1);
    grid->addLayout(line, 1, 1);
  } else {
    delete line;
  }
  auto* close = new QToolButton(banner);
  close->setObjectName("closeShareBanner");
  close->setAutoRaise(true);
  close->setText(QStringLiteral("\u2715"));
  close->setAccessibleName(catalogText("common.close"));
  connect(close, &QToolButton::clicked, this, [this] { setBanner(std::nullopt); });
  grid->addWidget(close, 0, 2, Qt::AlignTop);
  into->addWidget(banner);
  into->addWidget(divider(content_));
}

// Builds the texts and buttons first, without a parent, because SharedFolderRow measures them in
// its constructor; they become its children afterwards. The finished row starts out under the
// content widget, and the list's builder in refresh() moves it into its holder.
QWidget* DeviceSharedFoldersCard::folderRow(const TransferLocationRow& row) {
  auto* texts = new QWidget;
  auto* textColumn = new QVBoxLayout(texts);
  textColumn->setContentsMargins(0, 0, 0, 0);
  textColumn->setSpacing(2);
  auto* nameLine = new QHBoxLayout;
  nameLine->setSpacing(6);
  QLabel* name = plainLabel(qtext(row.displayName), texts);
  name->setObjectName("sharedFolderName");
  QFont medium = name->font();
  medium.setWeight(QFont::Medium);
  name->setFont(medium);
  nameLine->addWidget(name);
  if (row.isPrimary) {
    QLabel* badge = pill(catalogText("mac.folders.default_badge"), kAccent, false, texts);
    badge->setObjectName("defaultBadge");
    nameLine->addWidget(badge);
  }
  // Renewal wins over unavailability: a folder that needs renewal always carries a note too.
  if (row.needsRenewal || row.availabilityNote) {
    QLabel* status =
        pill(catalogText(row.needsRenewal ? "mac.folders.status.renew" : "mac.folders.status.unavailable"),
             kWarning, true, texts);
    status->setObjectName("folderStatusPill");
    status->setToolTip(plainToolTip(qtext(row.availabilityNote.value_or(""))));
    nameLine->addWidget(status);
  }
  nameLine->addStretch(1);
  textColumn->addLayout(nameLine);
  QLabel* path = sized(plainLabel(pathCaption(row.pathCaption), texts), 0.85);
  path->setObjectName("sharedFolderPath");
  makeSecondary(path);
  path->setToolTip(plainToolTip(qtext(row.pathCaption)));
  makeSelectableOnPointer(path);
  // A deep path gives way to the buttons instead of widening the card; its tooltip keeps all of it.
  path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  textColumn->addWidget(path);
  if (row.availabilityNote) {
    // The effect sits on the texts widget alone, so the icon and the buttons keep full strength;
    // in particular the button that stops sharing must not look disabled. The widget takes
    // ownership of the effect.
    auto* dimmed = new QGraphicsOpacityEffect(texts);
    dimmed->setOpacity(0.7);
    texts->setGraphicsEffect(dimmed);
  }

  auto* open = new QPushButton(catalogText("mac.folder.open_finder"));
  open->setObjectName("openSharedFolder");
  open->setToolTip(catalogText("mac.folder.open_finder"));
  // Set explicitly, as the icon form clears the button's text and would leave it without a name
  // for screen readers. The tooltip does the same for the eye.
  open->setAccessibleName(catalogText("mac.folder.open_finder"));
  // A folder with a note cannot be opened from the button, yet the stop button stays enabled, so a
  // folder on a missing drive can still be taken away from the phone.
  open->setEnabled(!row.availabilityNote);
  auto* stop = new QPushButton(catalogText("mac.device.unshare"));
  stop->setObjectName("unshareFolder");
  stop->setToolTip(catalogText("mac.device.unshare") + QStringLiteral(" \u2013 ") +
                   catalogText("mac.device.unshare_hint"));
  stop->setAccessibleName(catalogText("mac.device.unshare"));

  // The row may get narrower than its buttons' text form: they then switch to icons.
  for (QPushButton* action : {open, stop}) {
    action->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // An explicit minimum replaces the button's own, which follows its text. Without it the layout
    // would not let the row get narrower than the text form, and the switch to icons would never
    // be reached.
    action->setMinimumWidth(32);
  }
  // Lets the name be squeezed down to 48 pixels in a very narrow row, where the label's full text
  // width would otherwise push the buttons out.
  name->setMinimumWidth(48);
  auto* widget = new SharedFolderRow(content_, texts, open, stop);
  widget->setObjectName("sharedFolderRow");
  widget->setAccessibleName(qtext(row.displayName));
  texts->setParent(widget);
  open->setParent(widget);
  stop->setParent(widget);
  auto* line = new QHBoxLayout(widget);
  // The margins, the spacings here and the icon's 26 pixels are repeated as numbers in
  // SharedFolderRow and in the dividers' indent; change them together.
  line->setContentsMargins(12, 8, 12, 8);
  line->setSpacing(10);
  auto* icon = new QLabel(widget);
  icon->setTextFormat(Qt::PlainText);
  icon->setFixedSize(26, 26);
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(folderTile(this));
  line->addWidget(icon);
  line->addWidget(texts, 1);
  line->addSpacing(8);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(6);
  actions->addWidget(open);
  actions->addWidget(stop);
  line->addLayout(actions);

  // Both buttons and the context menu act on this copy, so they do not depend on the row data
  // outliving this call.
  const UUID id = row.id;
  connect(open, &QPushButton::clicked, this, [this, id] { receiver_.openTransferLocationInFinder(id); });
  connect(stop, &QPushButton::clicked, this, [this, id] { unshare(id); });
  widget->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(widget, &QWidget::customContextMenuRequested, this, [this, widget, id](const QPoint& at) {
    // Lives on the stack: exec() blocks until the menu closes, and the menu goes when the handler
    // returns.
    QMenu menu(widget);
    // Offered for an unavailable folder too; the receiver does nothing when its root cannot be found.
    menu.addAction(catalogText("mac.folder.open_finder"), this,
                   [this, id] { receiver_.openTransferLocationInFinder(id); });
    menu.addSeparator();
    menu.addAction(catalogText("mac.device.unshare"), this, [this, id] { unshare(id); });
    menu.exec(widget->mapToGlobal(at));
  });
  return widget;
}

// Gives the lazy list a height for rows it has not built yet, so it has to follow folderRow's
// layout. With a name line of 17, a path line of 14 and buttons of 30, the texts take 17 + 2 + 14
// = 33 and the row 16 + 33 = 49.
int DeviceSharedFoldersCard::estimatedRowHeight() const {
  // folderRow's margins around the taller of its icon, its two lines of text and its buttons.
  QFont pathFont = font();
  // The same 0.85 that folderRow gives the path label.
  pathFont.setPointSizeF(pathFont.pointSizeF() * 0.85);
  const int texts = fontMetrics().height() + 2 + QFontMetrics(pathFont).height();
  // Zero means not measured yet. The height is kept after the first call, so a list of hundreds of
  // rows does not create a button for each estimate.
  if (buttonHeight_ == 0) buttonHeight_ = QPushButton(QStringLiteral("X")).sizeHint().height();
  return 16 + std::max({26, texts, buttonHeight_});
}

QWidget* DeviceSharedFoldersCard::emptyState() {
  auto* block = new QWidget(content_);
  block->setObjectName("sharedFoldersEmpty");
  wrapsText(block);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(12, 22, 12, 22);
  column->setSpacing(8);
  column->setAlignment(Qt::AlignHCenter);
  auto* icon = new QLabel(block);
  icon->setTextFormat(Qt::PlainText);
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(standardPixmap(this, QStyle::SP_FileDialogNewFolder, 26));
  column->addWidget(icon);
  QLabel* title = sized(plainLabel(catalogText("mac.device.shared_empty_title"), block), 1.0, true);
  title->setObjectName("sharedFoldersEmptyTitle");
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  QLabel* body = sized(plainLabel(catalogText("mac.device.shared_empty_body"), block), 0.95);
  body->setObjectName("sharedFoldersEmptyBody");
  body->setAlignment(Qt::AlignCenter);
  body->setWordWrap(true);
  body->setMaximumWidth(360);
  makeSecondary(body);
  // Centred by stretches rather than by alignment, so its wrapped height is measured at its own width.
  auto* centred = new QHBoxLayout;
  centred->addStretch(1);
  // The large stretch gives the text nearly all the width until it reaches its maximum; the outer
  // stretches share the rest. In a 500 pixel card, 476 are left inside the margins, the text takes
  // 360 and about 58 remain on each side.
  centred->addWidget(body, 100);
  centred->addStretch(1);
  column->addLayout(centred);
  return block;
}

// Rereads everything from the receiver instead of patching single rows, so it may be called at any
// time and as often as needed. It leaves the banner's state alone and only draws it again.
void DeviceSharedFoldersCard::refresh() {
  const auto shared = receiver_.allowedTransferLocationRows(deviceID_);
  // Two numbers in fixed order: the folders this phone has, then the whole library, such as 2 and
  // 5.
  count_->setText(qtext(L::format(
      "mac.device.shared_count",
      {CatalogArgument(static_cast<std::int64_t>(shared.size())),
       CatalogArgument(static_cast<std::int64_t>(receiver_.transferLocationRows.value().size()))})));
  // Only marks the menu; listing the library waits until someone opens or asks for it.
  shareMenuStale_ = true;

  auto* layout = static_cast<QVBoxLayout*>(content_->layout());
  // takeAt() gives up the layout item but not its widget, so the two are disposed of separately:
  // the item at once, the widget later. The loop ends when the empty layout returns null.
  while (QLayoutItem* item = layout->takeAt(0)) {
    // The clicked button may sit in a row being replaced: rows go when control is back in the loop,
    // and leave the card at once so nothing finds them meanwhile.
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
  buildBanner(layout);
  if (shared.empty()) {
    layout->addWidget(emptyState());
    showContent();
    return;
  }
  // A phone may be given hundreds of folders: only the rows in view of the host's scroll area are made.
  auto rows = std::make_shared<std::vector<TransferLocationRow>>(shared);
  auto* list = new LazyRowColumn(content_);
  list->setObjectName("sharedFolderRows");
  list->setFocusPredecessor(shareButton_);
  list->setRows(
      static_cast<int>(rows->size()),
      [this, rows](int index, QWidget* parent) {
        auto* holder = new QWidget(parent);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // 48 is where the text column starts: 12 margin + 26 icon + 10 spacing. The first row has
        // no line, as the header or banner above already ends in one.
        if (index > 0) column->addWidget(divider(holder, 48));
        QWidget* row = folderRow((*rows)[static_cast<std::size_t>(index)]);
        row->setParent(holder);
        column->addWidget(row);
        return holder;
      },
      [this](int index, int) { return (index > 0 ? 1 : 0) + estimatedRowHeight(); });
  layout->addWidget(list);
  layout->addWidget(divider(content_));
  auto* hint = new QWidget(content_);
  wrapsText(hint);
  auto* hintLine = new QHBoxLayout(hint);
  hintLine->setContentsMargins(12, 8, 12, 8);
  hintLine->setSpacing(6);
  hintLine->addWidget(infoSymbol(12, hint));
  QLabel* text = sized(plainLabel(catalogText("mac.device.shared_hint"), hint), 0.85);
  text->setObjectName("sharedFoldersHint");
  text->setWordWrap(true);
  makeSecondary(text);
  hintLine->addWidget(text, 1);
  layout->addWidget(hint);
  showContent();
}

// Called on both ways out of refresh(), with rows or with the empty state. Showing the direct
// children is enough, since Qt shows their descendants along with them unless these were hidden
// explicitly.
void DeviceSharedFoldersCard::showContent() {
  // Widgets added to a card on screen would otherwise show only once the event loop runs again.
  for (int i = 0; i < content_->layout()->count(); ++i) {
    if (QWidget* widget = content_->layout()->itemAt(i)->widget()) widget->show();
  }
}

FolderAccessSheet::FolderAccessSheet(MacReceiverService& receiver, const std::string& deviceID,
                                     QWidget* parent)
    : QDialog(parent), receiver_(receiver) {
  setObjectName("folderAccessSheet");
  const QString title =
      qtext(L::format("mac.device.shared_folders_for", {CatalogArgument(receiver.displayName(deviceID))}));
  setWindowTitle(title);
  // These are the class's own constants, 620 by 460, which hide QWidget's functions of the same
  // names.
  setFixedSize(width, height);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(14);
  QLabel* heading = plainLabel(title, this);
  heading->setObjectName("folderAccessTitle");
  styleFont(heading, 1.3, true);
  column->addWidget(heading);
  QLabel* hint = plainLabel(catalogText("mac.device.shared_sheet_hint"), this);
  hint->setObjectName("folderAccessHint");
  hint->setWordWrap(true);
  styleFont(hint, 0.95, false);
  makeSecondary(hint);
  column->addWidget(hint);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("folderAccessScroll");
  // The content follows the viewport's width and, with the horizontal bar off, cannot scroll
  // sideways. Rows therefore have to fit into at most 620 - 40 = 580 pixels, by cutting the path
  // and switching to icon buttons if need be.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inside = new QWidget(scroll);
  auto* insideColumn = new QVBoxLayout(inside);
  insideColumn->setContentsMargins(0, 0, 0, 0);
  card_ = new DeviceSharedFoldersCard(receiver, deviceID, {}, std::nullopt, inside);
  insideColumn->addWidget(card_);
  // Takes the spare height, so a card with few folders stays at the top instead of spreading out.
  insideColumn->addStretch(1);
  scroll->setWidget(inside);
  column->addWidget(scroll, 1);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* done = buttons->addButton(catalogText("common.done"), QDialogButtonBox::AcceptRole);
  done->setObjectName("folderAccessDone");
  done->setDefault(true);
  done->setAutoDefault(true);
  // Accepting hides the dialog, and that runs hideEvent(), so Done needs no clearing of its own.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  column->addWidget(buttons);
}

// Clears whichever device is pending, as the sheet does not keep the ID it was opened for. The
// check avoids writing to the observed value when it is already empty.
void FolderAccessSheet::clearPending() {
  if (receiver_.pendingFolderAccessDeviceID.value()) receiver_.pendingFolderAccessDeviceID = std::nullopt;
}

// Every dismissal passes through here, be it Done, Escape or closing the window, which makes it
// the one place that has to clear the pending device.
void FolderAccessSheet::hideEvent(QHideEvent* event) {
  // A minimised window hides its sheet spontaneously; that is no dismissal.
  if (!event->spontaneous()) clearPending();
  QDialog::hideEvent(event);
}

}  // namespace kelmora
