/*
 * Builds the header's widgets once and afterwards refreshes them through update, which takes a
 * complete set of inputs each time. The header keeps its own copy of those inputs, and the library
 * menu is refilled from that copy whenever it is about to open. Button clicks and menu choices go
 * to the shared Actions object, except renaming, which goes to the callback given at construction.
 * The warning banner is the one widget that comes and goes with the inputs.
 */
#include "Mac/Overview/Views/ShootingsOverviewHeader.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/InterfaceFonts.hpp"
#include "Mac/Foundation/Views/PlainToolTip.hpp"
#include "Mac/Foundation/Views/ShootingLibraryWarningBanner.hpp"
#include "Mac/Overview/Views/ShootingsOverviewStyle.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Shared/Library/KelmoraLibraryPathDisplay.hpp"

namespace kelmora {

namespace Style = ShootingsOverviewStyle;

namespace {

// Used both as the label's maximum width and as the width the path is shortened to, so the two
// have to stay equal for the shortened text to fit.
constexpr int kPathLineWidth = 420;

QString text(std::string_view key) {
  return QString::fromStdString(L::text(key));
}

QString qs(const std::string& value) {
  return QString::fromStdString(value);
}

// QLabel guesses by default whether a string is rich text. Names and paths come from the user, so
// plain text is forced and anything resembling HTML in them is shown as typed.
QLabel* plainLabel(const QString& value, QWidget* parent) {
  auto* label = new QLabel(value, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A menu item's text as typed: a library name may hold "&", which a menu would read as a mnemonic.
QString menuText(const std::string& value) {
  // "R&D" becomes "R&&D", which the menu draws as "R&D" again.
  return qs(value).replace('&', "&&");
}

}  // namespace

// `actions` is kept as a reference and used by handlers long after construction, so it has to
// outlive the header.
ShootingsOverviewHeader::ShootingsOverviewHeader(ShootingsOverview::Actions& actions,
                                                 std::function<void()> rename, QWidget* parent)
    : QWidget(parent), actions_(actions), rename_(std::move(rename)) {
  setObjectName("overviewHeader");
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(12);
  auto* row = new QHBoxLayout;
  row->setSpacing(16);

  auto* titles = new QVBoxLayout;
  titles->setSpacing(3);
  QLabel* title = plainLabel(text("shooting.history.title"), this);
  title->setObjectName("overviewTitle");
  QFont titleFont = InterfaceFonts::title2(title->font());
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  titles->addWidget(title);
  QLabel* subtitle = plainLabel(text("shooting.history.subtitle"), this);
  subtitle->setWordWrap(true);
  subtitle->setFont(InterfaceFonts::subheadline(subtitle->font()));
  QPalette secondary = subtitle->palette();
  secondary.setColor(QPalette::WindowText, Style::secondary(secondary));
  subtitle->setPalette(secondary);
  titles->addWidget(subtitle);
  // The stretch factor gives the titles the spare width and keeps the library column and the
  // buttons at the far end.
  row->addLayout(titles, 1);
  row->addSpacing(16);

  auto* library = new QVBoxLayout;
  library->setSpacing(2);
  libraryButton_ = new QToolButton(this);
  libraryButton_->setObjectName("libraryMenu");
  libraryButton_->setAutoRaise(true);
  // Pressing the button opens the menu at once; the button has no click action of its own.
  libraryButton_->setPopupMode(QToolButton::InstantPopup);
  libraryButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  libraryButton_->setAccessibleName(text("shooting.library.menu"));
  // The label carries its own chevron.
  libraryButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
  libraryMenu_ = new QMenu(libraryButton_);
  libraryMenu_->setObjectName("libraryMenuItems");
  libraryButton_->setMenu(libraryMenu_);
  // Built from the catalog each time it opens.
  connect(libraryMenu_, &QMenu::aboutToShow, this,
          [this] { fillLibraryMenu(*libraryMenu_, inputs_, actions_, rename_); });
  library->addWidget(libraryButton_, 0, Qt::AlignRight);
  pathLine_ = plainLabel({}, this);
  pathLine_->setObjectName("libraryPath");
  pathLine_->setFont(InterfaceFonts::caption(pathLine_->font()));
  pathLine_->setPalette(secondary);
  pathLine_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  pathLine_->setMaximumWidth(kPathLineWidth);
  library->addWidget(pathLine_, 0, Qt::AlignRight);
  row->addLayout(library);

  auto* presets =
      new QPushButton(QIcon::fromTheme("view-list-details"), text("shooting.presets.title"), this);
  presets->setObjectName("presets");
  presets->setToolTip(text("shooting.presets.help"));
  // Inside a dialog a focused auto-default button takes over the Return key; switching that off
  // keeps Return away from this button.
  presets->setAutoDefault(false);
  connect(presets, &QPushButton::clicked, this, [this] { actions_.showPresets(); });
  row->addWidget(presets);
  auto* create = new QPushButton(QIcon::fromTheme("list-add"), text("shooting.history.new"), this);
  create->setObjectName("newShooting");
  // Default and auto-default are separate flags in Qt: the first lets the style draw this as the
  // row's main button, the second is about taking Return on focus.
  create->setDefault(true);
  create->setAutoDefault(false);
  create->setToolTip(text("shooting.history.new.help"));
  connect(create, &QPushButton::clicked, this, [this] { actions_.newShooting(); });
  row->addWidget(create);
  column_->addLayout(row);
}

// Can be called any number of times. Each part is set for both outcomes, so nothing from an
// earlier library stays visible.
void ShootingsOverviewHeader::update(const ShootingsOverview::Inputs& inputs) {
  // Copied because the menu opens later, when the caller's object may be gone or changed.
  inputs_ = inputs;
  // Ampersands are doubled after formatting, which covers the translated wording as well as the
  // name; a tool button reads a single one as a mnemonic.
  libraryButton_->setText(
      qs(L::format("shooting.library.current", {inputs.activeLibraryName})).replace('&', "&&") +
      QStringLiteral(" \u25BE"));
  if (inputs.activeLibraryURL) {
    const QString full = qs(inputs.activeLibraryURL->string());
    const QString compact = qs(KelmoraLibraryPathDisplay::compact(*inputs.activeLibraryURL, Paths::home()));
    // Shortened in the middle, so the start of the path and its last folder stay readable. The
    // tooltip below is built from the full path.
    pathLine_->setText(pathLine_->fontMetrics().elidedText(compact, Qt::ElideMiddle, kPathLineWidth));
    pathLine_->setToolTip(plainToolTip(full));
    pathLine_->show();
  } else {
    pathLine_->clear();
    pathLine_->setToolTip({});
    pathLine_->hide();
  }
  const bool warns = inputs.activeLibraryKind == KelmoraLibraryVolumeKind::external ||
                     inputs.activeLibraryKind == KelmoraLibraryVolumeKind::network;
  // The banner is kept while its kind still applies. External to external runs neither block;
  // external to network deletes here and creates below; external to a kind without a warning only
  // deletes.
  if (banner_ != nullptr && (!warns || banner_->kind() != inputs.activeLibraryKind)) {
    // Deleting the widget also takes it out of the column layout. The pointer has to be cleared,
    // since the next block and banner() both read it.
    delete banner_;
    banner_ = nullptr;
  }
  if (warns && banner_ == nullptr) {
    banner_ = new ShootingLibraryWarningBanner(
        inputs.activeLibraryKind, false, [this] { actions_.useLocalLibrary(); }, this);
    column_->addWidget(banner_);
  }
}

// Static and driven by its arguments alone, so it can fill any menu. The handlers use `menu` as
// their context and end with it, but they hold `actions` by reference, so that object must live as
// long as the menu can be used.
void ShootingsOverviewHeader::fillLibraryMenu(QMenu& menu, const ShootingsOverview::Inputs& inputs,
                                              ShootingsOverview::Actions& actions,
                                              const std::function<void()>& rename) {
  menu.clear();
  // clear() leaves the submenus of the last filling behind.
  for (QMenu* old : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete old;
  for (const ShootingLibraryCatalog::Entry& entry : inputs.libraries) {
    QAction* item = menu.addAction(menuText(entry.title()));
    // Named by id, so an item can be found even when two libraries have the same title.
    item->setObjectName("library." + qs(entry.libraryID.string()));
    // Only the active entry is checkable, so only it can carry a mark. Choosing it still calls
    // activateLibrary with its own id.
    item->setCheckable(entry.isActive);
    item->setChecked(entry.isActive);
    // Copied because `entry` refers into `inputs`, which may have been replaced by the time the
    // item is chosen.
    const UUID id = entry.libraryID;
    QObject::connect(item, &QAction::triggered, &menu, [&actions, id] { actions.activateLibrary(id); });
  }
  menu.addSeparator();
  QAction* create = menu.addAction(text("shooting.library.create"));
  create->setObjectName("createLibrary");
  QObject::connect(create, &QAction::triggered, &menu, [&actions] { actions.createLibrary(); });
  QAction* open = menu.addAction(text("shooting.library.open"));
  open->setObjectName("openLibrary");
  QObject::connect(open, &QAction::triggered, &menu, [&actions] { actions.openLibrary(); });
  menu.addSeparator();
  QAction* renameItem = menu.addAction(text("shooting.library.rename.menu"));
  renameItem->setObjectName("renameLibrary");
  // Captures a copy of the callback, because the parameter is a reference that need not last until
  // the click. The callback may be empty.
  QObject::connect(renameItem, &QAction::triggered, &menu, [rename] {
    if (rename) rename();
  });
  QAction* reveal = menu.addAction(text("shooting.library.reveal"));
  reveal->setObjectName("revealLibrary");
  QObject::connect(reveal, &QAction::triggered, &menu, [&actions] { actions.revealLibrary(); });
  // Decided before anything is added, so a list holding just the local default gets neither a
  // trailing separator nor an empty submenu. Items that must appear in every case have to be added
  // above the return.
  const bool forgettable = std::any_of(inputs.libraries.begin(), inputs.libraries.end(),
                                       [](const auto& entry) { return !entry.isLocalDefault; });
  if (!forgettable) return;
  menu.addSeparator();
  QMenu* forget = menu.addMenu(text("shooting.library.forget"));
  forget->setObjectName("forgetLibrary");
  // The active library is offered here as well, unless it is the local default.
  for (const ShootingLibraryCatalog::Entry& entry : inputs.libraries) {
    if (entry.isLocalDefault) continue;
    QAction* item = forget->addAction(menuText(entry.name));
    item->setObjectName("forget." + qs(entry.libraryID.string()));
    const UUID id = entry.libraryID;
    QObject::connect(item, &QAction::triggered, &menu, [&actions, id] { actions.forgetLibrary(id); });
  }
}

}  // namespace kelmora
