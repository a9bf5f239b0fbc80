#pragma once

#include <QWidget>

#include <functional>

#include "Shared/Library/KelmoraLibraryVolumeKind.hpp"

class QLabel;
class QPushButton;

namespace kelmora {

// Warns, with a triangle, that the active library lies on an external or network volume (`kind`), and
// offers to switch to the local library (`onUseLocal`). `opened`: shown over an opened shooting (the
// text then speaks of live shootings). Main thread.
class ShootingLibraryWarningBanner : public QWidget {
  Q_OBJECT

 public:
  ShootingLibraryWarningBanner(KelmoraLibraryVolumeKind kind, bool opened, std::function<void()> onUseLocal,
                               QWidget* parent = nullptr);

  void setKind(KelmoraLibraryVolumeKind kind);
  bool opened() const { return opened_; }
  QLabel* message() const { return message_; }
  QPushButton* useLocalButton() const { return useLocal_; }

 private:
  bool opened_;
  QLabel* message_ = nullptr;
  QPushButton* useLocal_ = nullptr;
};

}  // namespace kelmora
