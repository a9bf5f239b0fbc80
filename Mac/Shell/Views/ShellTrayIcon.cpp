/*
 * Builds the tray menu up front and creates the tray icon only once a tray is found. Menu entries
 * and clicks on the icon both end in the callbacks given at construction, and an empty callback
 * makes them do nothing.
 */
#include "Mac/Shell/Views/ShellTrayIcon.hpp"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "Mac/Foundation/L.hpp"
#include "Mac/Shell/Views/ApplicationIcon.hpp"
#include "Mac/Shell/Views/ShellWidgets.hpp"
#include "Shared/Identity/AppBrand.hpp"

namespace kelmora {

ShellTrayIcon::ShellTrayIcon(Actions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)), menu_(std::make_unique<QMenu>()) {
  menu_->setObjectName("trayMenu");
  const CatalogArgument product{std::string(AppBrand::name)};
  show_ = menu_->addAction(toQString(L::format("mac.tray.show", {product})));
  show_->setObjectName("trayShow");
  menu_->addSeparator();
  quit_ = menu_->addAction(toQString(L::text("mac.menu.quit")));
  quit_->setObjectName("trayQuit");
  connect(show_, &QAction::triggered, this, [this] {
    if (actions_.show) actions_.show();
  });
  connect(quit_, &QAction::triggered, this, [this] {
    if (actions_.quit) actions_.quit();
  });
}

// Defined here because the header only forward-declares QMenu and QSystemTrayIcon, and unique_ptr
// needs the complete types to delete them.
ShellTrayIcon::~ShellTrayIcon() = default;

bool ShellTrayIcon::showIfAvailable() {
  // Asked on each call, so a later call can succeed once a tray has appeared.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    return false;
  }
  // Built once; repeated calls must not connect the activation signal twice.
  if (!icon_) {
    icon_ = std::make_unique<QSystemTrayIcon>(applicationIcon());
    icon_->setToolTip(toQString(AppBrand::name));
    // The icon doesn't take ownership of the menu. icon_ is declared after menu_, so it is
    // destroyed first and doesn't outlive the menu it uses.
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
        if (actions_.show) actions_.show();
      }
    });
  }
  icon_->show();
  return true;
}

bool ShellTrayIcon::isVisible() const {
  return icon_ && icon_->isVisible();
}

}  // namespace kelmora
