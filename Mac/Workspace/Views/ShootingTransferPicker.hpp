#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QDialog>

#include "Shared/Transfer/LibraryShootTransferChoices.hpp"

class QAbstractButton;
class QPushButton;
class QScrollArea;

namespace kelmora {

class ShootingLiveViewContext;

// The second line of a target row: its creation day and its number of photos, joined by " · ".
QString shootingTransferDestinationDetail(const LibraryShootTransferChoice& choice);

// The sheet that chooses where photos of a library shooting go: one row per other shooting (in the
// order given, scrolling within 280 points), or a note that there is none; with `onCreateShooting`
// also the way to a new shooting. Choosing a row closes the picker, then calls `onTransfer`. Escape
// and Cancel close it. Names are shown as plain text. Window-modal over its parent; deletes itself
// when closed. Main thread.
class ShootingTransferPicker : public QDialog {
  Q_OBJECT

 public:
  using OnTransfer = std::function<void(const UUID& destinationID, const std::set<std::string>& photoIDs)>;
  using OnCreateShooting =
      std::function<void(const std::string& name, const Date& date, const std::set<std::string>& photoIDs)>;

  ShootingTransferPicker(QWidget* parent, std::set<std::string> photoIDs,
                         std::vector<LibraryShootTransferChoice> choices, OnTransfer onTransfer,
                         OnCreateShooting onCreateShooting);

  // One per choice, in order.
  const std::vector<QAbstractButton*>& rows() const { return rows_; }
  QPushButton* newShootingButton() const { return newShooting_; }
  QPushButton* cancelButton() const { return cancel_; }
  QScrollArea* list() const { return list_; }

 private:
  void openNewShooting();

  std::set<std::string> photoIDs_;
  OnTransfer onTransfer_;
  OnCreateShooting onCreateShooting_;
  std::vector<QAbstractButton*> rows_;
  QPushButton* newShooting_ = nullptr;
  QPushButton* cancel_;
  QScrollArea* list_ = nullptr;
};

// The registry's `transferPicker`: the picker over `parent` for these photos, with the targets and
// callbacks of the current host value. Nothing opens without `onTransferToShooting`, without photos or
// while no library shooting is under review.
void showShootingTransferPicker(QWidget* parent, ShootingLiveViewContext& context,
                                const std::set<std::string>& photoIDs);

}  // namespace kelmora
