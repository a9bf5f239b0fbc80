#pragma once

// Header-only: it needs the application's services (kelmora_mac) and the scripted phone, which only
// some test programs link.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/LiveShooting/ReceiverLiveBridge.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatusPublication.hpp"
#include "Mac/LiveShooting/ReceiverLiveWorkspace.hpp"
#include "Mac/Receiver/CameraTransferHooks.hpp"
#include "Mac/Receiver/ConsoleSessionMonitor.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/Receiver/AllowEveryPairing.hpp"
#include "tools/phone/ScriptedPhone.hpp"

namespace kelmora::test {

// The computer's live side as the application wires it: a receiver listening on an ephemeral port of
// 127.0.0.1 (no advertisement), the live bridge and coordinator, over a store on `library`. Photos are
// staged in `staging`. Construct, use and destroy it on the main thread; the test drives the main queue.
class LiveReceiverHarness {
 public:
  LiveReceiverHarness(const std::filesystem::path& library, std::filesystem::path staging) {
    store_ = std::make_unique<LiveShootingStore>(LiveShootingStore::Locations{library, std::nullopt});
    coordinator_ = std::make_unique<LiveShootingCoordinator>(*store_);
    auto camera = CameraTransferHooks::makeInert();
    bridge_ = std::make_shared<ReceiverLiveBridge>(*coordinator_, *store_, nullptr, camera);
    bridge_->stagingDirectory = std::move(staging);
    shown_ = std::make_shared<CountingWorkspace>(committedShown);
    bridge_->notices().workspace = shown_;
    publication_ = std::make_shared<CoalescedDirectory>(*coordinator_);
    bridge_->notices().status = publication_;

    MacReceiverService::Options options;
    options.listenHost = "127.0.0.1";
    options.advertise = false;
    options.consoleMonitor = ConsoleSessionMonitor::makeAlwaysActive();
    options.cameraTransfer = camera;
    options.liveShooting = bridge_;
    service_ = MacReceiverService::make(std::move(options));
    allowance_ = std::make_unique<AllowEveryPairing>(*service_);
    bridge_->attach(service_);
    service_->start();
    listening_ = MainQueue::runUntil([&] { return *service_->isListening; }, std::chrono::seconds(10));
  }
  ~LiveReceiverHarness() {
    service_->stop();
    MainQueue::runUntilIdle();
  }
  LiveReceiverHarness(const LiveReceiverHarness&) = delete;
  LiveReceiverHarness& operator=(const LiveReceiverHarness&) = delete;

  // False when the listener did not come up within ten seconds.
  bool listening() const { return listening_; }
  std::uint16_t port() const { return service_->advertisedServicePort().value_or(0); }

  LiveShootingStore& store() { return *store_; }
  LiveShootingCoordinator& coordinator() { return *coordinator_; }
  MacReceiverService& service() { return *service_; }

  // Originals handed to the workspace (main queue).
  int committedShown = 0;

 private:
  // As the application's live status does: any number of changes before the main queue next runs give
  // one directory push at that turn.
  class CoalescedDirectory : public ReceiverLiveStatusPublication,
                             public std::enable_shared_from_this<CoalescedDirectory> {
   public:
    explicit CoalescedDirectory(LiveShootingCoordinator& coordinator) : coordinator_(coordinator) {}
    void publishLiveShootingStatus() override {
      if (pending_) return;
      pending_ = true;
      DispatchQueue::main().async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        self->pending_ = false;
        self->coordinator_.publishDirectory(std::nullopt);
      });
    }
    void refreshLiveShootingAttributeStatusOnly() override {}

   private:
    LiveShootingCoordinator& coordinator_;
    bool pending_ = false;  // main queue
  };

  // A workspace that only counts the originals it is shown.
  class CountingWorkspace : public ReceiverLiveWorkspace {
   public:
    explicit CountingWorkspace(int& shown) : shown_(shown) {}
    std::optional<UUID> reviewingLiveSessionID() override { return std::nullopt; }
    bool presentLiveHistory(const LiveShootingSession&, const OriginalLocator&) override { return false; }
    void dismissLiveHistory() override {}
    void replaceLiveSelectionWorkspace(const PhotoSelectionWorkspace&) override {}
    void syncLiveAttributes(const LiveShootingSession&) override {}
    void applyLiveGroupAssignment(const std::set<std::string>&, const std::optional<UUID>&) override {}
    void applyAttributeAssignments(const std::map<std::string, LiveShootingPhotoAttributeMap>&) override {}
    void browseAllGroups() override {}
    void presentLiveOriginal(const LiveOriginalArrival&) override { ++shown_; }
    void presentLiveOriginals(std::vector<LiveOriginalArrival>) override {}
    void trashPhotos(const std::set<std::string>&) override {}

   private:
    int& shown_;
  };

  std::shared_ptr<CountingWorkspace> shown_;
  std::unique_ptr<LiveShootingStore> store_;
  std::unique_ptr<LiveShootingCoordinator> coordinator_;
  std::shared_ptr<ReceiverLiveBridge> bridge_;
  std::shared_ptr<MacReceiverService> service_;
  std::unique_ptr<AllowEveryPairing> allowance_;  // the user at the computer
  bool listening_ = false;
  std::shared_ptr<CoalescedDirectory> publication_;
};

// Phone options whose waits keep the main queue running, so a computer in this process keeps working.
inline ScriptedPhone::Options mainQueuePhoneOptions(std::string deviceID) {
  ScriptedPhone::Options options;
  options.deviceID = std::move(deviceID);
  options.deviceName = "Phone " + options.deviceID;
  options.chunkSize = 1000;
  options.wait = [](const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return MainQueue::runUntil(condition, timeout);
  };
  return options;
}

// A phone connected to 127.0.0.1:`port` and paired with its own code; null when either step failed.
inline std::shared_ptr<ScriptedPhone> connectPairedPhone(std::uint16_t port, ScriptedPhone::Options options) {
  auto phone = ScriptedPhone::connect({"127.0.0.1", port}, std::move(options));
  if (!phone->waitUntilReady()) return nullptr;
  auto paired = phone->pair();
  if (!paired || !paired->success) return nullptr;
  return phone;
}

// `size` bytes that differ for every seed, so a file swapped for another shows.
inline std::vector<std::uint8_t> seededBytes(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kelmora::test
