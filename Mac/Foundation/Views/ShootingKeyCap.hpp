#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QWidget>

namespace kelmora {

// The character a key types in the current keyboard layout, by the workspace key code; none when the
// layout gives none. Empty: no layout information (the labels fall back to P and X).
using ShootingTypedCharacter = std::function<std::optional<std::string>(std::uint16_t keyCode)>;

// The labels of the pick and reject keys for the current layout ("Z"/"X" on a US keyboard).
struct ShootingReviewKeyLabels {
  std::string pick = "P";
  std::string reject = "X";

  static ShootingReviewKeyLabels current(const ShootingTypedCharacter& typedCharacter);
};

// A key drawn as a small key cap, as menus show shortcuts: the label in a rounded, outlined box.
// Hidden from accessibility; the control beside it carries the key in its help text.
class ShootingKeyCap : public QWidget {
  Q_OBJECT

 public:
  explicit ShootingKeyCap(const QString& label, QWidget* parent = nullptr);
  void setLabel(const QString& label);
  QString label() const { return label_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
};

}  // namespace kelmora
