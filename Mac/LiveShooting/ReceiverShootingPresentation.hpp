#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/LiveShootingSession.hpp"

namespace kelmora {

// What the shooting actions show and open: the manage notice, the published status, the opened
// shooting, the workspace, the transfer card and the file manager. The receiver's live side implements
// it over its status, its transfer presenter and the window's callback; tests implement it over plain
// fields. Every member is called on the main queue.
class ReceiverShootingPresentation {
 public:
  virtual ~ReceiverShootingPresentation() = default;

  // The localized text of `key` becomes the manage notice.
  virtual void notice(std::string_view key) = 0;
  // Localized text (the copy suffix of a duplicate).
  virtual std::string text(std::string_view key) = 0;
  // Republishes the live status to the views and the phones.
  virtual void publishStatus() = 0;

  virtual std::optional<UUID> openedSessionID() = 0;
  virtual void setOpenedSessionID(const UUID& sessionID) = 0;
  // Opens the shooting in the workspace; false when it cannot be shown.
  virtual bool presentOpened(const LiveShootingSession& session) = 0;
  virtual void closeOpened() = 0;
  // The opened shooting's folder moved: its storage is read again.
  virtual void refreshOpenedStorage() = 0;
  // The workspace's group filter back to all.
  virtual void browseAllGroups() = 0;
  // The window shows the shooting workspace.
  virtual void presentWorkspace() = 0;
  // The navigation rule for a new live shooting; true opens the workspace.
  virtual bool liveSessionCreatedOpensWorkspace(const UUID& sessionID) = 0;
  // Starts a photo transfer between two shootings (the transfer card runs and shows it).
  virtual void startPhotoTransfer(const UUID& sourceID, const UUID& destinationID,
                                  const std::set<std::string>& photoIDs, bool offerLiveSwitch) = 0;
  // Selects the item in the file manager.
  virtual void reveal(const std::filesystem::path& item) = 0;
};

}  // namespace kelmora
