/*
 * Shows the receiver's folder library and default receive folder, and passes clicks back to the
 * receiver. rebuild() is the centre: it copies the rows, writes what will be shown into one
 * string, and replaces the content of content_ only when that string differs from shownState_.
 * Changes published by the receiver reach it through scheduleRebuild(), which merges a burst into
 * one later call, while handlers that act on a click call it directly. Rows are made on demand by
 * makeRow() from the copied list, and estimatedRowHeight() stands in for rows not made yet, so the
 * two must agree on spacing and fonts. Removal passes through a dialog whose row waits in
 * removeCandidate_ until it is answered.
 */
#include "Mac/Settings/Views/SettingsFoldersPane.hpp"
#include "Mac/Foundation/Views/AlertTitleRoom.hpp"
#include "Mac/Foundation/Views/PlainMessageText.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"
#include "Mac/Foundation/Views/SettingsPaneText.hpp"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <initializer_list>
#include <string_view>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/LazyRowColumn.hpp"
#include "Mac/Foundation/Views/SelectableOnPointer.hpp"
#include "Mac/Receive/Views/ReceiveWidgets.hpp"
#include "Mac/Receive/Views/ReceiverFolderPanels.hpp"
#include "Mac/Receive/Views/SettingsIPhonesPane.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"

namespace kelmora {

namespace {

using settings::footer;
using settings::qt;

// Used for the visible paths of a row and of the default folder; the row's tooltip and the
// fallback path show their text without displayPath.
QString display(const std::string& path) {
  return qt(SettingsIPhonesPane::displayPath(path));
}

// The caption font is 0.9 of the label's own, so 10 pt becomes 9 pt. estimatedRowHeight() measures
// with the same factor, so change both together. Callers that colour the label with warn()
// afterwards pass false for `secondary`.
QLabel* folderCaption(const QString& text, QWidget* parent, bool secondary = true) {
  QLabel* label = ReceiveWidgets::plainLabel(text, parent);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.9);
  label->setFont(font);
  if (secondary) ReceiveWidgets::makeSecondary(label);
  return label;
}

// The settings' warning colour (the setup sheet's too) and the desktop's accent for the default badge.
const QColor kWarning(0xE0, 0x7B, 0x00);
const QColor kAccent(0x0A, 0x84, 0xFF);

// Only the WindowText role changes, the one a QLabel draws its text with; the rest of the palette
// stays as it was.
void warn(QLabel* label, bool semibold) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, kWarning);
  label->setPalette(palette);
  if (semibold) {
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
  }
}

// Puts ", " between names: a, b and c give "a, b, c", and an empty list gives an empty string,
// which folderTexts() and estimatedRowHeight() read as "shared with none".
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// A small rounded capsule of caption text in `color`, with a leading dot when `dot`.
QLabel* pill(const QString& text, const QColor& color, bool dot, QWidget* parent) {
  QLabel* label = ReceiveWidgets::plainLabel(dot ? QStringLiteral("\u25CF ") + text : text, parent);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  // The background is the text colour at 16 % opacity. It is written below as HexArgb because the
  // default name() leaves out the alpha, which would make the fill solid and hide text of the same
  // colour.
  QColor fill = color;
  fill.setAlphaF(0.16);
  label->setStyleSheet(
      QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 1px 7px; }")
          .arg(color.name(), fill.name(QColor::HexArgb)));
  // Fixed in both directions, so the capsule stays as large as its text and is not stretched by
  // the row.
  label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return label;
}

// A row's texts: its name with its badges, its path, whom it is shared with, and why it is unavailable.
QVBoxLayout* folderTexts(const TransferLocationRow& row, const std::string& sharingNames, QWidget* widget) {
  // The labels are children of `widget` from the start, but this layout has no parent until
  // makeRow() adds it to the row's own layout. The spacing of 2 is counted again in
  // estimatedRowHeight().
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* nameLine = new QHBoxLayout;
  nameLine->setSpacing(6);
  QLabel* name = ReceiveWidgets::plainLabel(qt(row.displayName), widget);
  name->setObjectName("folderName");
  QFont medium = name->font();
  medium.setWeight(QFont::Medium);
  name->setFont(medium);
  nameLine->addWidget(name);
  if (row.isPrimary) {
    QLabel* badge = pill(ReceiveWidgets::catalogText("mac.folders.default_badge"), kAccent, false, widget);
    badge->setObjectName("defaultBadge");
    nameLine->addWidget(badge);
  }
  // One pill covers both states, and renewal wins: a row that needs renewal and also has a note
  // shows the renewal text here, with the note itself further down.
  if (row.needsRenewal || row.availabilityNote) {
    QLabel* status = pill(ReceiveWidgets::catalogText(row.needsRenewal ? "mac.folders.status.renew"
                                                                       : "mac.folders.status.unavailable"),
                          kWarning, true, widget);
    status->setObjectName("folderStatusPill");
    nameLine->addWidget(status);
  }
  // Takes the spare width, so the badges stay next to the name instead of spreading over the line.
  nameLine->addStretch(1);
  texts->addLayout(nameLine);
  QLabel* path = folderCaption(display(row.pathCaption), widget);
  path->setObjectName("folderPath");
  path->setToolTip(plainToolTip(qt(row.pathCaption)));
  makeSelectableOnPointer(path);
  // An Ignored width keeps a long path from setting the row's minimum width; the label takes the
  // room it gets and the tooltip still holds the full caption.
  path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(path);
  QLabel* sharing = folderCaption(
      sharingNames.empty() ? ReceiveWidgets::catalogText("mac.folders.shared_with_none")
                           : qt(L::format("mac.folders.shared_with", {CatalogArgument(sharingNames)})),
      widget);
  sharing->setObjectName("folderSharing");
  sharing->setWordWrap(true);
  texts->addWidget(sharing);
  // The note adds a line or more to the row, which estimatedRowHeight() accounts for under the
  // same condition.
  if (row.availabilityNote) {
    QLabel* note = folderCaption(qt(*row.availabilityNote), widget, false);
    note->setObjectName("folderNote");
    note->setWordWrap(true);
    warn(note, false);
    texts->addWidget(note);
  }
  return texts;
}

}  // namespace

// The first rebuild() needs body_ and content_, so the scroll area is set up before it. The
// subscription comes last, so a published change finds a finished pane.
SettingsFoldersPane::SettingsFoldersPane(MacReceiverService& receiver, QWidget* parent)
    : QWidget(parent), receiver_(receiver) {
  setObjectName("settingsFoldersPane");
  ReceiverFolderPanels::installIfMissing(receiver_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  body_ = new QWidget(scroll);
  // The layout is put on body_ before setWidget(), as QScrollArea requires; a layout added
  // afterwards would leave the body invisible.
  content_ = new QVBoxLayout(body_);
  content_->setContentsMargins(24, 24, 24, 24);
  content_->setSpacing(16);
  scroll->setWidget(body_);
  outer->addWidget(scroll);
  rebuild();
  changes_ = receiver_.objectWillChange().subscribe([this] { scheduleRebuild(); });
}

// Defined here, where QFontMetrics is a complete type: the header only declares it, and the
// unique_ptr that holds it needs the full type to delete it.
SettingsFoldersPane::~SettingsFoldersPane() = default;

// Merges changes: the first one sets the flag and queues a rebuild for the next turn of the event
// loop, and further ones return at once until it runs. Five changes in one turn cost one rebuild.
void SettingsFoldersPane::scheduleRebuild() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  // After the change is stored, and never under a button that is still handling its click.
  QPointer<SettingsFoldersPane> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self == nullptr) return;
    // Cleared before the rebuild, so a change published while it runs queues another one instead
    // of being dropped.
    self->rebuildPending_ = false;
    self->rebuild();
  });
}

// May be called at any time, also from a click on a widget it is about to replace. It is cheap
// when nothing shown has changed, so callers need not check first.
void SettingsFoldersPane::rebuild() {
  // Shared with the two callbacks given to the row list, which make and measure rows long after
  // this function has returned. They work on this copy, not on the receiver's current rows.
  auto shown = std::make_shared<std::vector<ShownFolder>>();
  // Everything the pane shows, to leave it alone when a change did not touch it.
  std::string state;
  // The parts are views, some of them into temporary strings. They are copied into `state` before
  // the call ends, while those temporaries still live.
  auto line = [&state](std::initializer_list<std::string_view> parts) {
    for (const auto part : parts) state += part;
    state += '\n';
  };
  const auto bit = [](bool value) { return std::string_view(value ? "1" : "0"); };
  const auto& rows = receiver_.transferLocationRows.value();
  shown->reserve(rows.size());
  for (const auto& row : rows) {
    // The names are looked up once here and kept with the row, so making or measuring it later
    // does not ask the receiver again.
    shown->push_back({row, joined(receiver_.deviceNamesSharing(row.id))});
    const std::string id = row.id.string();
    line({id});
    line({row.displayName});
    line({row.pathCaption});
    // A default folder without trouble gives the line "10-": primary, no renewal needed, no note.
    // A new field that a row shows must be added to these lines, or a change to it alone will not
    // reach the screen.
    line({bit(row.isPrimary), bit(row.needsRenewal), row.availabilityNote ? *row.availabilityNote : "-"});
    line({shown->back().sharingNames});
  }
  line({receiver_.saveDirectory.value()});
  line({receiver_.effectiveSaveDirectory.value()});
  line({bit(receiver_.usingFallbackSaveDirectory.value()), receiver_.saveDirectoryStatusMessage.value()});
  state += notice_.value_or("-");
  // The count is zero only before the first build, so that one is never skipped.
  if (state == shownState_ && content_->count() > 0) return;
  shownState_ = std::move(state);

  // takeAt() hands over the layout item but not its widget, so both are disposed of here. The
  // widget is hidden at once and deleted later, because the button whose click led here may be
  // inside it. The stretch at the end has no widget, and deleting its item is enough.
  while (QLayoutItem* item = content_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }

  auto* library = new QGroupBox(body_);
  library->setObjectName("folderLibrary");
  auto* libraryLayout = new QVBoxLayout(library);
  auto* header = new QHBoxLayout;
  QLabel* heading = ReceiveWidgets::plainLabel(ReceiveWidgets::catalogText("mac.folders.library"), library);
  ReceiveWidgets::styleFont(heading, 1.0, true);
  header->addWidget(heading);
  header->addStretch(1);
  auto* add = new QPushButton(ReceiveWidgets::catalogText("mac.folders.add"), library);
  add->setObjectName("addFolder");
  connect(add, &QPushButton::clicked, this, [this] { addFolder(); });
  header->addWidget(add);
  libraryLayout->addLayout(header);
  if (notice_) {
    QLabel* notice = folderCaption(qt("\u24D8 " + *notice_), library);
    notice->setObjectName("folderNotice");
    notice->setWordWrap(true);
    libraryLayout->addWidget(notice);
  }
  // A library of hundreds of folders: only the rows in view are made, so opening the pane costs what a
  // screenful of rows does.
  rowList_ = new LazyRowColumn(library);
  rowList_->setObjectName("folderRows");
  rowList_->setFocusPredecessor(add);
  rowList_->setSpacing(libraryLayout->spacing());
  // The first callback makes a row when it is needed, the second guesses its height for a given
  // width. Both hold `shown`, so the copied rows live as long as the list keeps the callbacks.
  rowList_->setRows(
      static_cast<int>(shown->size()),
      [this, shown](int index, QWidget* parent) { return makeRow((*shown)[index], parent); },
      [this, shown](int index, int width) { return estimatedRowHeight((*shown)[index], width); });
  libraryLayout->addWidget(rowList_);
  libraryLayout->addWidget(footer("mac.folders.library.footer", library));
  content_->addWidget(library);
  content_->addWidget(makeDefaultFolderSection(body_));
  // Keeps both groups at the top when the pane is taller than they are.
  content_->addStretch(1);
}

// Call it only after estimatedRowHeight() has set captionMetrics_ and captionFontKey_. The font
// key and resolution are part of the cache key, so panes with another font or screen density do
// not share widths.
int SettingsFoldersPane::captionAdvance(const QString& text) const {
  // Kept across panes: the pane is made anew on each switch to it, and shaping a few hundred lines of
  // text is a good part of what that costs. The texts are the library's, so the set stays small.
  static QHash<QString, int> advances;
  // The whole cache is dropped once it holds more than 4096 texts; the cost is measuring again,
  // never a wrong width.
  if (advances.size() > 4096) advances.clear();
  const QString key = captionFontKey_ + QChar('\n') + text;
  if (auto found = advances.constFind(key); found != advances.cend()) return *found;
  const int advance = captionMetrics_->horizontalAdvance(text);
  advances.insert(key, advance);
  return advance;
}

int SettingsFoldersPane::estimatedRowHeight(const ShownFolder& folder, int width) const {
  // What makeRow's layout gives, from font metrics alone: the name line, the path, the wrapped sharing
  // line and note, beside a column of buttons. A made row measures itself, so this only has to be close.
  if (captionMetrics_ == nullptr) {
    QFont captionFont = font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.9);
    captionMetrics_ = std::make_unique<QFontMetrics>(captionFont);
    captionFontKey_ = captionFont.key() + QChar(' ') + QString::number(captionMetrics_->fontDpi());
    nameLineHeight_ = std::max(fontMetrics().height(), captionMetrics_->height() + 2);
    // A throwaway button, made only to ask the style for its height. That height also serves below
    // as the width of the actions button.
    buttonHeight_ = QPushButton(QStringLiteral("X")).sizeHint().height();
  }
  const TransferLocationRow& row = folder.row;
  // The same condition under which makeRow() adds the Renew button beside the texts.
  const bool renew = !row.isPrimary && row.availabilityNote.has_value();
  // Subtracts what makeRow() puts beside the texts: the 24 wide symbol, the gaps, the actions
  // button and an allowance for Renew. With a width of 600 and a button height of 30 this leaves
  // 518, or 418 with Renew. The minimum of 1 keeps the division in `lines` valid for very narrow
  // panes.
  const int textWidth = std::max(1, width - 24 - 10 - 8 - 10 - buttonHeight_ - (renew ? 100 : 0));
  // The text widths do not change with the pane's width, so each row measures them once.
  if (folder.sharingAdvance < 0) {
    const QString sharing =
        folder.sharingNames.empty()
            ? ReceiveWidgets::catalogText("mac.folders.shared_with_none")
            : qt(L::format("mac.folders.shared_with", {CatalogArgument(folder.sharingNames)}));
    folder.sharingAdvance = captionAdvance(sharing);
    folder.noteAdvance = row.availabilityNote ? captionAdvance(qt(*row.availabilityNote)) : 0;
  }
  // Divides rounding up: an advance of 1000 in 418 gives 3 lines. Empty text still counts as one
  // line.
  auto lines = [&](int advance) { return std::max(1, (advance + textWidth - 1) / textWidth); };
  // Each 2 is the spacing set in folderTexts(), and the 4 added at the end is the row's top and
  // bottom margin. With a name line of 18, captions of 15 and one sharing line this gives 52, so
  // the row is estimated at 56 if the button is lower than that.
  int texts = nameLineHeight_ + 2 + captionMetrics_->height() + 2 +
              lines(folder.sharingAdvance) * captionMetrics_->lineSpacing();
  if (row.availabilityNote) texts += 2 + lines(folder.noteAdvance) * captionMetrics_->lineSpacing();
  return 4 + std::max(texts, buttonHeight_);
}

QWidget* SettingsFoldersPane::makeRow(const ShownFolder& folder, QWidget* parent) {
  const TransferLocationRow& row = folder.row;
  auto* widget = new QWidget(parent);
  widget->setObjectName("folderRow");
  widget->setProperty("locationID", QString::fromStdString(row.id.string()));
  auto* line = new QHBoxLayout(widget);
  line->setContentsMargins(0, 2, 0, 2);
  line->setSpacing(10);
  auto* symbol = new QLabel(widget);
  symbol->setPixmap(ReceiveWidgets::standardPixmap(widget, QStyle::SP_DirIcon, 20));
  symbol->setFixedWidth(24);
  symbol->setAccessibleName(QString());
  line->addWidget(symbol);

  line->addLayout(folderTexts(row, folder.sharingNames, widget), 1);
  line->addSpacing(8);

  // Copied for the click handler, because `row` belongs to a list that the next rebuild may
  // release.
  const UUID id = row.id;
  if (!row.isPrimary && row.availabilityNote) {
    auto* renew = new QPushButton(ReceiveWidgets::catalogText("mac.folders.renew"), widget);
    renew->setObjectName("renewFolder");
    connect(renew, &QPushButton::clicked, this, [this, id] {
      // Drops the notice of an earlier add, which no longer fits once the user has gone on to
      // something else.
      notice_.reset();
      receiver_.renewTransferLocationAccess(id);
      rebuild();
    });
    line->addWidget(renew);
  }

  line->addWidget(makeRowActions(row, widget));
  return widget;
}

QToolButton* SettingsFoldersPane::makeRowActions(const TransferLocationRow& row, QWidget* widget) {
  const UUID id = row.id;
  auto* actions = new QToolButton(widget);
  actions->setObjectName("folderActions");
  actions->setText(QStringLiteral("\u2026"));
  actions->setAutoRaise(true);
  actions->setPopupMode(QToolButton::InstantPopup);
  actions->setAccessibleName(qt(L::format("mac.folders.actions_for", {CatalogArgument(row.displayName)})));
  // setMenu() does not take ownership, so the menu is made a child of the button and goes away
  // with the row.
  auto* menu = new QMenu(actions);
  QAction* open = menu->addAction(ReceiveWidgets::catalogText("mac.folder.open_finder"));
  open->setObjectName("openFolder");
  open->setEnabled(!row.availabilityNote.has_value());
  connect(open, &QAction::triggered, this, [this, id] { receiver_.openTransferLocationInFinder(id); });
  if (row.isPrimary) {
    QAction* change = menu->addAction(ReceiveWidgets::catalogText("mac.folder.change"));
    change->setObjectName("changeFolder");
    connect(change, &QAction::triggered, this, [this] { receiver_.chooseSaveDirectory(); });
  } else {
    // Offered for any folder but the default, even one without a note, whereas the button in the
    // row appears only with a note.
    QAction* renew = menu->addAction(ReceiveWidgets::catalogText("mac.folders.renew"));
    renew->setObjectName("renewFolder");
    connect(renew, &QAction::triggered, this, [this, id] {
      notice_.reset();
      receiver_.renewTransferLocationAccess(id);
      rebuild();
    });
    menu->addSeparator();
    QAction* remove = menu->addAction(ReceiveWidgets::catalogText("mac.folders.remove_from_library"));
    remove->setObjectName("removeFolder");
    // Captures a copy of the whole row: the confirmation needs its name and id, and the row shown
    // may have been replaced by then.
    connect(remove, &QAction::triggered, this, [this, row] { confirmRemoval(row); });
  }
  actions->setMenu(menu);
  return actions;
}

QWidget* SettingsFoldersPane::makeDefaultFolderSection(QWidget* parent) {
  auto* group = new QGroupBox(parent);
  group->setObjectName("defaultFolder");
  auto* layout = new QVBoxLayout(group);
  QLabel* heading = ReceiveWidgets::plainLabel(ReceiveWidgets::catalogText("mac.folders.new_iphones"), group);
  ReceiveWidgets::styleFont(heading, 1.0, true);
  layout->addWidget(heading);
  auto* value = new QHBoxLayout;
  value->addWidget(
      ReceiveWidgets::plainLabel(ReceiveWidgets::catalogText("mac.settings.default_folder"), group));
  QLabel* path = folderCaption(display(receiver_.saveDirectory.value()), group);
  path->setObjectName("defaultFolderPath");
  path->setWordWrap(true);
  makeSelectableOnPointer(path);
  value->addWidget(path, 1);
  layout->addLayout(value);

  const auto& rows = receiver_.transferLocationRows.value();
  // Looks at the first row only, so the default's need for renewal is seen here when the receiver
  // lists it first.
  const bool needsReselection = !rows.empty() && rows.front().isPrimary && rows.front().needsRenewal;
  const bool fallback = receiver_.usingFallbackSaveDirectory.value();
  const std::string& message = receiver_.saveDirectoryStatusMessage.value();
  if (needsReselection || fallback) {
    // The receiver's own message comes first, then the request to choose the folder again, then
    // the plain fallback text. A message without either condition is not shown.
    const QString text = !message.empty()   ? qt(message)
                         : needsReselection ? ReceiveWidgets::catalogText("mac.settings.reselect")
                                            : ReceiveWidgets::catalogText("mac.settings.fallback_active");
    QLabel* status = folderCaption(text, group, false);
    status->setObjectName("defaultFolderStatus");
    status->setWordWrap(true);
    warn(status, true);
    layout->addWidget(status);
    // Reaching this point without a reselection means the fallback is in use, so the folder that
    // really receives files is named too.
    if (!needsReselection) {
      QLabel* effective = folderCaption(qt(receiver_.effectiveSaveDirectory.value()), group, false);
      effective->setObjectName("effectiveFolderPath");
      effective->setWordWrap(true);
      makeSelectableOnPointer(effective);
      warn(effective, false);
      layout->addWidget(effective);
    }
  }
  auto* buttons = new QHBoxLayout;
  auto* open = new QPushButton(ReceiveWidgets::catalogText("mac.folder.open_finder"), group);
  open->setObjectName("openDefaultFolder");
  // Reads the receiver at the time of the click, so it opens the folder in use then: the effective
  // one during a fallback, otherwise the chosen one.
  connect(open, &QPushButton::clicked, this, [this] {
    const std::string& folder = receiver_.usingFallbackSaveDirectory.value()
                                    ? receiver_.effectiveSaveDirectory.value()
                                    : receiver_.saveDirectory.value();
    // The hook may be unset; the folder then goes through openHistoryDestination() instead.
    if (receiver_.openFolderInFileManager) {
      receiver_.openFolderInFileManager(folder);
    } else {
      receiver_.openHistoryDestination(folder);
    }
  });
  auto* change = new QPushButton(ReceiveWidgets::catalogText("mac.folder.change"), group);
  change->setObjectName("changeDefaultFolder");
  connect(change, &QPushButton::clicked, this, [this] { receiver_.chooseSaveDirectory(); });
  buttons->addWidget(open);
  buttons->addWidget(change);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  layout->addWidget(footer("mac.settings.default_folder_desc", group));
  return group;
}

// The old notice goes first, so an add that returns nothing, or adds a new folder, leaves none
// behind. A new notice is set only when the folder was already in the library.
void SettingsFoldersPane::addFolder() {
  notice_.reset();
  const auto result = receiver_.addTransferLocation();
  if (result && result->kind == AddTransferLocationResult::Kind::alreadyPresent) {
    // The result carries only an id, so the name is looked up in the current rows; it stays empty
    // if no row has that id.
    std::string name;
    for (const auto& row : receiver_.transferLocationRows.value()) {
      if (row.id == result->id) {
        name = row.displayName;
        break;
      }
    }
    notice_ = L::format("mac.folders.already_in_library", {CatalogArgument(name)});
  }
  rebuild();
}

// Asks the receiver for the names when the dialog opens instead of using those stored with the
// row, so the warning reflects the sharing at that moment.
std::string SettingsFoldersPane::removeMessage(MacReceiverService& receiver, const TransferLocationRow& row) {
  const auto names = receiver.deviceNamesSharing(row.id);
  const std::string list = names.empty() ? L::text("mac.folders.remove_confirm.no_devices") : joined(names);
  return L::format("mac.folders.remove_confirm.message", {CatalogArgument(list)});
}

// Returns at once after opening the dialog; the answer arrives through the two connections below.
// A second request is ignored while a dialog is open, so removeCandidate_ always belongs to the
// one on screen.
void SettingsFoldersPane::confirmRemoval(const TransferLocationRow& row) {
  if (confirmation_ != nullptr) return;
  removeCandidate_ = row;
  const QString title = qt(L::format("mac.folders.remove_confirm.title", {CatalogArgument(row.displayName)}));
  auto* box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
  keepRoomForTitle(*box);
  box->setObjectName("removeFolderConfirmation");
  // The folder's name is part of the text, and plain text shows any markup characters in it as
  // they are.
  box->setTextFormat(Qt::PlainText);
  setPlainInformativeText(*box, qt(removeMessage(receiver_, row)));
  QPushButton* remove = box->addButton(ReceiveWidgets::catalogText("mac.folders.remove_confirm.action"),
                                       QMessageBox::DestructiveRole);
  remove->setObjectName("confirmRemoveFolder");
  QPushButton* cancel = box->addButton(ReceiveWidgets::catalogText("common.cancel"), QMessageBox::RejectRole);
  cancel->setObjectName("cancelRemoveFolder");
  // Cancel is both the default and the Escape button, so neither Return nor Escape removes a
  // folder by accident.
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  confirmation_ = box;
  // buttonClicked is emitted before finished, so the candidate is still set here.
  connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* clicked) {
    if (clicked == remove && removeCandidate_) receiver_.removeTransferLocation(removeCandidate_->id);
  });
  // Runs for either answer. The pointer must be cleared here, because the box deletes itself on
  // close and a stale pointer would block later confirmations.
  connect(box, &QDialog::finished, this, [this] {
    removeCandidate_.reset();
    confirmation_ = nullptr;
    rebuild();
  });
  box->open();
}

}  // namespace kelmora
