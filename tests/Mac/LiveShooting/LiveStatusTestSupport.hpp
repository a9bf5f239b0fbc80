/*
 * Sets up a real store, coordinator and status model over a temporary library and records what
 * they send out. Changes in the coordinator reach the status model through StatusPeer, pushes to
 * phones land in PhoneLog, and the status model's calls to the workspace land in WorkspaceLog. A
 * test acts on the store, coordinator or status, calls drain() to run the work queued on the main
 * queue, and then reads the counters and lists. The parts point at one another, so the fixture
 * must stay at one address for its whole life.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinatorPeer.hpp"
#include "Mac/LiveShooting/LiveShootingPhonePush.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingLifecycle.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "Shared/Json/JsonCoding.hpp"
#include "tests/Mac/Store/StoreTestSupport.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora::test {

// What the live coordinator sent to the phones.
struct PhoneLog {
  int announcements = 0;  // one per directory push
  // One number per send call, in call order across all kinds: a session followed by a group
  // catalog leaves 31, 41. Each send method appends its own number, so tests can check order as
  // well as presence.
  std::vector<int> kinds;
  std::vector<UUID> attributeCatalogs;

  // Has to be spelled out, because the deleted copy constructor suppresses the implicit one.
  // Copying is barred since push_ refers back to this log: a copy would share the push, and its
  // calls would still be recorded in the first log.
  PhoneLog() = default;
  PhoneLog(const PhoneLog&) = delete;
  PhoneLog& operator=(const PhoneLog&) = delete;

  // The push to attach as the coordinator's phones.
  std::shared_ptr<LiveShootingPhonePush> push() const { return push_; }

 private:
  // The coordinator holds its pushes weakly: the log keeps the one it installs.
  struct Push final : LiveShootingPhonePush {
    // Keeps a plain reference, so a push held by someone else must not be called once the log is
    // gone.
    explicit Push(PhoneLog& log) : log(log) {}
    void sendSession(const LiveShootingSessionStatePayload& state,
                     const std::optional<std::string>&) override {
      log.kinds.push_back(31);
      // An announcement is counted in addition to its 31, so announcements never exceeds the
      // number of 31 entries.
      if (state.isAnnouncement()) ++log.announcements;
    }
    void sendParticipants(const LiveShootingParticipantStatePayload&,
                          const std::optional<std::string>&) override {
      log.kinds.push_back(33);
    }
    void sendGroup(const LiveShootingActiveGroupPayload&, const std::optional<std::string>&) override {
      log.kinds.push_back(34);
    }
    void sendCatalog(const LiveShootingGroupCatalogPayload&, const std::optional<std::string>&) override {
      log.kinds.push_back(41);
    }
    void sendAttributeCatalog(const LiveShootingAttributeCatalogPayload& catalog,
                              const std::optional<std::string>&) override {
      log.kinds.push_back(42);
      log.attributeCatalogs.push_back(catalog.sessionID);
    }
    void sendActiveAttributes(const LiveShootingActiveAttributesPayload&,
                              const std::optional<std::string>&) override {
      log.kinds.push_back(44);
    }
    PhoneLog& log;
  };
  std::shared_ptr<Push> push_ = std::make_shared<Push>(*this);
};

// What the workspace model was told.
struct WorkspaceLog final : ReceiverLiveWorkspace {
  // Both a record and an answer: presenting sets it, dismissing clears it, and a test may set it
  // directly to pretend that a session is under review.
  std::optional<UUID> reviewing;
  bool canPresent = true;
  int presented = 0;
  int dismissed = 0;
  int selectionReplaced = 0;
  int synced = 0;
  std::vector<std::pair<std::set<std::string>, std::optional<UUID>>> groupAssignments;
  std::vector<std::map<std::string, LiveShootingPhotoAttributeMap>> attributeAssignments;
  // Single arrivals and batches go into the same list, so a batch of two looks like two single
  // calls.
  std::vector<std::string> originals;
  std::vector<std::set<std::string>> trashed;
  int allGroupsBrowsed = 0;

  std::optional<UUID> reviewingLiveSessionID() override { return reviewing; }
  bool presentLiveHistory(const LiveShootingSession& session, const OriginalLocator&) override {
    // With canPresent off the call is refused before anything changes: presented and reviewing
    // keep their values.
    if (!canPresent) return false;
    ++presented;
    reviewing = session.sessionID;
    return true;
  }
  void dismissLiveHistory() override {
    // Counts every call, even when nothing was under review.
    ++dismissed;
    reviewing.reset();
  }
  void replaceLiveSelectionWorkspace(const PhotoSelectionWorkspace&) override { ++selectionReplaced; }
  void syncLiveAttributes(const LiveShootingSession&) override { ++synced; }
  void applyLiveGroupAssignment(const std::set<std::string>& ids, const std::optional<UUID>& group) override {
    groupAssignments.emplace_back(ids, group);
  }
  void applyAttributeAssignments(const std::map<std::string, LiveShootingPhotoAttributeMap>& map) override {
    attributeAssignments.push_back(map);
  }
  void browseAllGroups() override { ++allGroupsBrowsed; }
  void presentLiveOriginal(const LiveOriginalArrival& arrival) override {
    originals.push_back(arrival.photoID);
  }
  void presentLiveOriginals(std::vector<LiveOriginalArrival> arrivals) override {
    for (const auto& arrival : arrivals) originals.push_back(arrival.photoID);
  }
  void trashPhotos(const std::set<std::string>& ids) override { trashed.push_back(ids); }
};

// The coordinator's change notices handed to the status; no device is connected and no library named.
class StatusPeer : public LiveShootingCoordinatorPeer {
 public:
  // Both callbacks are called without a check, so neither may be empty: calling an empty
  // std::function throws.
  StatusPeer(std::function<void()> changed, std::function<void()> attributesChanged)
      : changed_(std::move(changed)), attributesChanged_(std::move(attributesChanged)) {}
  // Stays false even for a device that phoneChoosesCaptureValues has stored as connected; that
  // state lives only in the session's participant list.
  bool isDeviceConnected(const std::string&) const override { return false; }
  LiveShootingLibraryWireContext libraryContext() const override { return {}; }
  void liveShootingChanged() override { changed_(); }
  void activeAttributesChanged() override { attributesChanged_(); }

 private:
  std::function<void()> changed_;
  std::function<void()> attributesChanged_;
};

// A temporary library with a real store, the recording coordinator and the status model.
struct LiveStatusFixture {
  // Members are built in this order and destroyed in reverse. The sandbox comes first because root
  // lies inside it, and so it also outlives the store that works there.
  XdgSandbox sandbox;
  std::filesystem::path root = sandbox.root() / "Test.kelmoralibrary";
  LiveShootingStore store{{root, std::nullopt}};
  LiveShootingCoordinator coordinator{store};
  PhoneLog phones;
  WorkspaceLog workspace;
  int transferResets = 0;
  std::optional<std::filesystem::path> locateAnswer;
  // statusHooks() runs here, before the constructor body, so the members its hooks use are
  // declared above this line.
  std::shared_ptr<ReceiverLiveStatus> status = ReceiverLiveStatus::create(store, coordinator, statusHooks());
  std::shared_ptr<StatusPeer> peer;

  // The peer needs the callbacks of a finished status, so it can only be made and attached here.
  LiveStatusFixture() {
    // As the receiver wires them.
    peer = std::make_shared<StatusPeer>(status->changeCallback(), status->activeAttributesCallback());
    coordinator.attach({.phones = phones.push(), .peer = peer});
  }

  ReceiverLiveStatus::Hooks statusHooks() {
    ReceiverLiveStatus::Hooks hooks;
    hooks.workspace = &workspace;
    hooks.resetTransferPresenter = [this] { ++transferResets; };
    // Read when the hook is called, not when it is built, so a test can set locateAnswer at any
    // time before the call; nullopt stands for no folder chosen.
    hooks.chooseLocateFolder = [this] { return locateAnswer; };
    return hooks;
  }

  // A stored shooting with photos "<name>-1" … "<name>-n".
  LiveShootingSession shootingWithPhotos(const std::string& name, int photos, bool active = false) {
    // The session starts dormant and gets its photos before the save. For example,
    // shootingWithPhotos("A", 2) stores A-1 and A-2 with the committed names A-1.jpg and A-2.jpg;
    // 0 photos gives an empty shooting.
    LiveShootingSession session = store.lifecycle().createDormant(name, Date::now());
    for (int i = 1; i <= photos; ++i) {
      LiveShootingPhoto photo;
      photo.photoID = name + "-" + std::to_string(i);
      photo.sessionID = session.sessionID;
      photo.committedName = photo.photoID + ".jpg";
      session.photos.push_back(photo);
    }
    if (!store.save(session)) throw std::runtime_error("save failed");
    // Reactivating goes by session ID through the store, so the photos have to be saved first.
    if (active && !store.lifecycle().reactivate(session.sessionID))
      throw std::runtime_error("reactivate failed");
    // Read back from the store, because the local copy does not show what reactivating changed.
    return *store.session(session.sessionID);
  }

  // Runs the main queue until nothing is ready; returns how many directory pushes that made.
  int drain() {
    // Only pushes made during this run count: with 2 announcements before and 5 after, the result
    // is 3.
    const int before = phones.announcements;
    MainQueue::runUntilIdle();
    return phones.announcements - before;
  }

  // A connected phone of the live shooting files a capture-attribute record through the coordinator.
  void phoneChoosesCaptureValues(const LiveShootingSession& live, const std::string& deviceID) {
    // Starts from the stored session, not the caller's copy, so saving does not overwrite changes
    // made since that copy was taken.
    LiveShootingSession session = *store.session(live.sessionID);
    session.participants.push_back(
        {deviceID, std::nullopt, "Phone", LiveShootingConnectionState::connected, Date::now(), Date::now()});
    // The participant is saved before the request goes in, so the coordinator finds the device in
    // the stored session.
    if (!store.save(session)) throw std::runtime_error("save failed");
    // Encoded to JSON bytes, so the request passes through the coordinator's own decoding.
    const std::string body = *encodeJson(LiveShootingActiveAttributesRequestPayload{live.sessionID, 0, {}});
    coordinator.handleActiveAttributesRequest(deviceID, std::vector<std::uint8_t>(body.begin(), body.end()));
  }
};

}  // namespace kelmora::test
