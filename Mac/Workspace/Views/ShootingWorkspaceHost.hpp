#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "Mac/WorkspaceContract/Views/ShootingLiveViewInputs.hpp"

namespace kelmora {

class Defaults;
class ReceiverLiveSide;
class ShootingLiveView;
class ShootingLiveViewParts;
class UndoManager;

// The shooting section's workspace: the one place the workspace view is built. It turns the receiver's
// live side into the view's inputs (which callbacks exist, each one receiver operation) and keeps one
// `ShootingLiveView` for as long as it lives, handing it a new inputs value only when that compares
// unequal to the last. It keeps no state of its own. Main thread only.
class ShootingWorkspaceHost : public QWidget {
 public:
  // What the inputs are built from. `live` may be null (no live shooting side: no live callbacks and no
  // transfer destinations). The pointees outlive every callback's use: each callback holds the live side
  // weakly and does nothing once it is gone.
  struct Sources {
    ShootingWorkspaceAssembly* workspace = nullptr;
    MacReceiverService* receiver = nullptr;
    ReceiverLiveSide* live = nullptr;
    ShootingSessionIndex* sessionIndex = nullptr;
    // Asks the main window for its shooting-destination sheet.
    std::function<void()> onChooseDestination;
  };

  // The header shows only without an opened live shooting (the live panel stands above it then); the
  // group, attribute and transfer callbacks exist only with one; the capture-group callback only while
  // the opened shooting is the capturing one.
  static ShootingLiveViewInputs makeInputs(const Sources& sources);

  // `defaults`: where the view keeps its settings; none: the standard user defaults. `parts`: what the
  // view's panes are built from; required by the view (std::logic_error without them).
  explicit ShootingWorkspaceHost(ShootingLiveViewInputs inputs, std::shared_ptr<Defaults> defaults = nullptr,
                                 QWidget* parent = nullptr,
                                 std::shared_ptr<const ShootingLiveViewParts> parts = nullptr);

  // True when the view was handed the value (it compared unequal).
  bool update(ShootingLiveViewInputs inputs);
  void setUndoManager(std::shared_ptr<UndoManager> manager);
  ShootingLiveView* view() const { return view_; }

 private:
  ShootingLiveView* view_ = nullptr;
};

}  // namespace kelmora
