#pragma once

#include <optional>
#include <set>
#include <string>

#include <QWidget>

#include "Shared/Foundation/UUID.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kelmora {

struct LiveShootingAttribute;
struct ShootingInspectorState;

// Assigns a value (none removes it) of one attribute to the photos through the host's
// `onAssignAttribute`, and registers one "undo.attribute" step on the workspace's undo manager that
// restores each photo's earlier value: one call per distinct earlier value. Nothing without the
// callback; no step while an undo applies or without an undo manager. Main thread.
void assignAttributeUndoably(ShootingInspectorState& state, const std::set<std::string>& photoIDs,
                             const UUID& attributeID, const std::optional<UUID>& valueID);

// The menu label of one attribute for these photos: the common value's name, "mixed", or unassigned.
std::string attributeAssignLabel(const ShootingInspectorState& state, const LiveShootingAttribute& attribute,
                                 const std::set<std::string>& photoIDs);

// The attributes page: the count header, one assignment row per attribute of the catalogue (the
// legacy-group attribute through the group menu), or a hint, then the image-information panel.
class ShootingAttributesPage : public QWidget {
 public:
  ShootingAttributesPage(ShootingInspectorState& state, QWidget* parent);
  void refresh();
  QWidget* rows() const { return rows_; }
  QLabel* hint() const { return hint_; }
  QLabel* header() const { return header_; }
  // Opens the window's capture-group sheet; shown only while the host can create a capture group.
  QPushButton* captureGroupButton() const { return captureGroup_; }
  class ShootingFileInfoPanel* infoPanel() const {
    return info_;
  }

 private:
  std::set<std::string> eligibleIDs() const;

  ShootingInspectorState& state_;
  QLabel* header_ = nullptr;
  QWidget* rows_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  QLabel* hint_ = nullptr;
  QPushButton* captureGroup_ = nullptr;
  ShootingFileInfoPanel* info_ = nullptr;
};

}  // namespace kelmora
