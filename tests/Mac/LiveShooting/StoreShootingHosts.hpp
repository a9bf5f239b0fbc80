#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Mac/Foundation/L.hpp"
#include "Mac/LiveShooting/ReceiverShootingLifecycle.hpp"
#include "Mac/LiveShooting/ReceiverShootingPresentation.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"

namespace kelmora::test {

// The shooting actions' hosts as a receiver without a live side answers them: the store makes and
// ends shootings, every shooting opens and a new live one opens the workspace, nothing is shown or
// remembered. Tests derive from it and record what they look at.
class StoreShootingHosts : public ReceiverShootingPresentation, public ReceiverShootingLifecycle {
 public:
  explicit StoreShootingHosts(LiveShootingStore& store) : store_(store) {}

  void notice(std::string_view) override {}
  std::string text(std::string_view key) override { return L::text(key); }
  void publishStatus() override {}
  std::optional<UUID> openedSessionID() override { return std::nullopt; }
  void setOpenedSessionID(const UUID&) override {}
  bool presentOpened(const LiveShootingSession&) override { return true; }
  void closeOpened() override {}
  void refreshOpenedStorage() override {}
  void browseAllGroups() override {}
  void presentWorkspace() override {}
  bool liveSessionCreatedOpensWorkspace(const UUID&) override { return true; }
  void startPhotoTransfer(const UUID&, const UUID&, const std::set<std::string>&, bool) override {}
  void reveal(const std::filesystem::path&) override {}

  std::optional<UUID> liveSessionID() override {
    auto active = store_.currentActive();
    return active ? std::optional(active->sessionID) : std::nullopt;
  }
  void endLive() override {
    if (auto active = store_.currentActive()) store_.lifecycle().end(active->sessionID);
  }
  std::optional<LiveShootingSession> reactivate(const UUID& sessionID) override {
    return store_.lifecycle().reactivate(sessionID);
  }
  void shootingRemoved(const UUID&) override {}
  void libraryChanged() override {}
  void adoptReview(const std::string&, const PortableShootingReview&) override {}
  void forgetReviewFlags(const std::set<std::string>&) override {}

 protected:
  LiveShootingStore& store_;
};

}  // namespace kelmora::test
