#pragma once

#include <QFrame>

#include <functional>
#include <string_view>

#include "Shared/Library/KelmoraLibraryVolumeKind.hpp"

class QLabel;

namespace kelmora {

// The warning that the active library lies on a volume that may go away (an external or network
// volume), with one button that switches to the local library. The overview shows it under its header;
// an opened shooting's panel shows it in its "opened" form. Callers decide when it shows; the banner
// only picks its title by the kind. Main thread.
class ShootingLibraryWarningBanner : public QFrame {
  Q_OBJECT

 public:
  ShootingLibraryWarningBanner(KelmoraLibraryVolumeKind kind, bool opened, std::function<void()> onUseLocal,
                               QWidget* parent = nullptr);

  // The title key: the opened form's, else the kind's ("other" for local and unknown).
  static std::string_view titleKey(KelmoraLibraryVolumeKind kind, bool opened);
  static std::string_view messageKey(bool opened);

  KelmoraLibraryVolumeKind kind() const { return kind_; }
  // The volume changed under a banner that stays shown (the live panel keeps one across refreshes).
  void setKind(KelmoraLibraryVolumeKind kind);
  bool opened() const { return opened_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  KelmoraLibraryVolumeKind kind_;
  bool opened_;
  std::function<void()> onUseLocal_;
  QLabel* title_ = nullptr;
};

}  // namespace kelmora
