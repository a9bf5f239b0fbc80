#pragma once

#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "Mac/Foundation/Views/ShootingKeyCap.hpp"
#include "Platform/Observation/Subscription.hpp"

class QCheckBox;
class QToolButton;

namespace kelmora {

class ImageCaptureBackgroundShootingService;
struct ShootingFilmstripItem;
class ShootingLiveViewContext;

// The photos an action applies to: the multi-selection when it is not empty, else the selected photo
// alone, else none.
std::set<std::string> shootingActionIDs(const ImageCaptureBackgroundShootingService& model);
// The filmstrip items of `ids`, in filmstrip order; IDs without an item are left out.
std::vector<ShootingFilmstripItem> shootingActionItems(const ImageCaptureBackgroundShootingService& model,
                                                       const std::set<std::string>& ids);

// The inspector's review row: the pick and reject buttons over the action photos, each followed by
// the key cap of its key, and the checkbox that makes marking move on to the next photo (below the
// buttons when the row does not fit the width). Every press goes to the model's applyPick/applyReject
// with the action photos as they are at the press. Follows the model while it lives; main thread.
class ShootingReviewMarkControls : public QWidget {
  Q_OBJECT

 public:
  ShootingReviewMarkControls(ShootingLiveViewContext& context, ShootingTypedCharacter typedCharacter,
                             QWidget* parent);

  QToolButton* pickButton() const { return pick_; }
  QToolButton* rejectButton() const { return reject_; }
  ShootingKeyCap* pickKeyCap() const { return pickCap_; }
  ShootingKeyCap* rejectKeyCap() const { return rejectCap_; }
  QCheckBox* advanceCheckBox() const { return advance_; }
  // The title of the reject control for the current action photos (without the key).
  QString rejectHelp() const;
  // True while the checkbox sits below the buttons because the row does not fit the width.
  bool isStacked() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  ShootingLiveViewContext& context_;
  ShootingTypedCharacter typedCharacter_;
  QToolButton* pick_;
  QToolButton* reject_;
  ShootingKeyCap* pickCap_;
  ShootingKeyCap* rejectCap_;
  QCheckBox* advance_;
  std::vector<Subscription> modelChanges_;
};

// The registry's `reviewControls`. `typedCharacter` gives the keys' characters in the current layout;
// without it the caps read P and X.
QWidget* makeShootingReviewMarkControls(ShootingLiveViewContext& context, QWidget* parent,
                                        ShootingTypedCharacter typedCharacter = {});

}  // namespace kelmora
