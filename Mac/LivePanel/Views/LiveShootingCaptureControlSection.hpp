#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "Mac/LivePanel/LiveShootingMacStatus.hpp"

class QLabel;
class QPushButton;

namespace kelmora {

class ShootingAttributeDropdownField;
class ShootingCaptureFieldsFlow;

// The live panel's "next photos" box: a heading, one dropdown per attribute of the catalog (the values
// the first phone reported for its next photos, else the shooting's own capture values), or the
// not-selected text without a catalog, then the white-balance field, all in wrapping rows, and the
// button that edits the catalog. A choice goes at once to `setActiveCaptureAttribute` (none: "none"
// chosen); what is shown always follows the last snapshot given. The heading and the button stay
// centred on the first row of fields. Main thread.
class LiveShootingCaptureControlSection : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void(const UUID& attributeID, const std::optional<UUID>& valueID)>
        setActiveCaptureAttribute;
    std::function<void()> editAttributes;
    // The colour that marks the live state, for the palette in use; unset: the palette's highlight.
    std::function<QColor(const QPalette&)> liveColor;
  };

  // `whiteBalanceField` (may be null) is taken over and placed after the attribute fields.
  LiveShootingCaptureControlSection(Actions actions, QWidget* whiteBalanceField, QWidget* parent = nullptr);
  ~LiveShootingCaptureControlSection() override;

  void setStatus(const LiveShootingMacStatus& status);

  QLabel* heading() const { return heading_; }
  QLabel* headingIcon() const { return headingIcon_; }
  QWidget* fields() const { return fields_; }
  QLabel* notSelectedLabel() const { return notSelected_; }
  QPushButton* editButton() const { return edit_; }
  // One per attribute, in catalog order.
  const std::vector<ShootingAttributeDropdownField*>& pickers() const { return pickers_; }

  // The choice of option `id` in the picker of `attributeID`: "none" clears the value, a UUID text sets
  // it, any other text does nothing.
  void select(const UUID& attributeID, const std::string& id);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildPickers(const LiveShootingMacStatus& status);
  void alignToFirstRow();
  QColor liveColor() const;

  Actions actions_;
  QWidget* headingBox_ = nullptr;  // the symbol and the heading
  QLabel* headingIcon_ = nullptr;
  QLabel* heading_ = nullptr;
  QWidget* headingRail_ = nullptr;
  QWidget* fields_ = nullptr;
  ShootingCaptureFieldsFlow* flow_ = nullptr;
  QLabel* notSelected_ = nullptr;
  QWidget* whiteBalance_ = nullptr;
  QPushButton* edit_ = nullptr;
  QWidget* editRail_ = nullptr;
  std::vector<ShootingAttributeDropdownField*> pickers_;
  std::vector<UUID> pickerAttributes_;
};

}  // namespace kelmora
