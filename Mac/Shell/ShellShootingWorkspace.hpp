#pragma once

#include <optional>
#include <string>

#include "Mac/Shell/ShellServiceRecords.hpp"
#include "Platform/Observation/Signal.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// What the main window needs of the shooting workspace model: whether a session or a review is shown, and
// the operations that leave or bring back the workspace. Main queue only; `changes` is sent on the main
// queue after any value read here changed.
class ShellShootingWorkspace {
 public:
  virtual ~ShellShootingWorkspace() = default;

  virtual const Signal<>& changes() const = 0;

  // The state of the current save-to-folder session; none without a session.
  virtual std::optional<ShellSessionState> sessionState() const = 0;
  // The workspace is hidden although a session exists.
  virtual bool workspaceSuppressed() const = 0;
  // The library shooting shown for review, if any.
  virtual std::optional<UUID> reviewingLiveSessionID() const = 0;
  // The localized progress of the current session; empty when there is none to tell.
  virtual std::string transferredLabel() const = 0;

  // A session exists and is completed or interrupted.
  bool isCompletedReview() const {
    auto state = sessionState();
    return state == ShellSessionState::completed || state == ShellSessionState::interrupted;
  }

  // Shows a suppressed workspace again.
  virtual void presentWorkspace() = 0;
  // Leaves the review of a library shooting.
  virtual void dismissLiveHistory() = 0;
  // Leaves the review of a finished session; does nothing unless isCompletedReview().
  virtual void dismissCompletedReview() = 0;
  // Hides the workspace of the running session; the session goes on.
  virtual void suppressWorkspace() = 0;
};

}  // namespace kelmora
