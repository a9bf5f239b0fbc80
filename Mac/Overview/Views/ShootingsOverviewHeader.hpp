#pragma once

#include <QWidget>

#include <functional>

#include "Mac/Overview/Views/ShootingsOverview.hpp"

class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace kelmora {

class ShootingLibraryWarningBanner;

// The overview's header: title and subtitle, the library menu with the active library's path under it,
// the presets and new-shooting buttons, and the library warning banner while the active library lies
// on an external or network volume. Main thread.
class ShootingsOverviewHeader : public QWidget {
  Q_OBJECT

 public:
  // `rename` asks the overview for its rename dialog (the draft set to the active library's name).
  ShootingsOverviewHeader(ShootingsOverview::Actions& actions, std::function<void()> rename,
                          QWidget* parent = nullptr);

  void update(const ShootingsOverview::Inputs& inputs);

  // The library menu's items for `inputs`: every library (the active one checked), create, open,
  // rename, reveal and, when some library is not the local default, the forget submenu.
  static void fillLibraryMenu(QMenu& menu, const ShootingsOverview::Inputs& inputs,
                              ShootingsOverview::Actions& actions, const std::function<void()>& rename);

  QToolButton* libraryButton() const { return libraryButton_; }
  QMenu* libraryMenu() const { return libraryMenu_; }
  QLabel* pathLine() const { return pathLine_; }
  ShootingLibraryWarningBanner* banner() const { return banner_; }

 private:
  ShootingsOverview::Actions& actions_;
  std::function<void()> rename_;
  ShootingsOverview::Inputs inputs_;
  QVBoxLayout* column_ = nullptr;
  QToolButton* libraryButton_ = nullptr;
  QMenu* libraryMenu_ = nullptr;
  QLabel* pathLine_ = nullptr;
  ShootingLibraryWarningBanner* banner_ = nullptr;
};

}  // namespace kelmora
