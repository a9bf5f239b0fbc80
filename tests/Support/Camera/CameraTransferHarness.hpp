/*
 * Wires the transfer service to a ledger and a session index in one state folder and records what
 * the service reports in public members. The host stores the published session, the hooks append
 * leases and received photos, and the destination callback counts acquisitions and releases.
 * Results come back through the main queue, so a test calls settle() or advance() before it reads
 * those members. make() can run again in the middle of a test, and the recorded members then carry
 * on from their earlier values.
 */
#pragma once

// Header-only (needs kelmora_mac): the camera transfer service over a scripted or a real camera system,
// a ledger and a session index in a temporary state folder, a destination folder, and the main queue on
// the test clock. Waits drive the main queue; nothing sleeps.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "Mac/CameraTransfer/CameraTransferService.hpp"
#include "Mac/CameraTransfer/ShootingTransferLedger.hpp"
#include "Mac/Receiver/ShootingSessionIndex.hpp"
#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/Camera/ScriptedCamera.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/Paths/XdgSandbox.hpp"

namespace kelmora::test {

inline const UUID kCameraSession = *UUID::parse("0B7E4C2A-91D3-4F60-8A1B-5C6D7E8F9012");
// The harness grants this destination and refuses any other id.
inline const UUID kCameraDestination = *UUID::parse("5D2A9E10-3B4C-4D5E-8F60-718293A4B5C6");

// The id also serves as the port and as part of the name, which gives "Camera usb:001,004" by
// default. A second device needs an id of its own, because the scripted system keys its devices by
// id.
inline CameraDeviceInfo scriptedCameraDevice(std::string id = "usb:001,004", std::string kind = "Camera",
                                             std::int64_t vendor = 0x04a9) {
  CameraDeviceInfo device;
  device.id = id;
  device.port = id;
  device.name = kind + " " + id;
  device.productKind = kind;
  device.usbVendorID = vendor;
  return device;
}

// A workspace side that keeps only the session the service last published.
class PublishedSessionHost : public CameraTransferService::Host {
 public:
  explicit PublishedSessionHost(std::optional<ShootingSessionWire>& published) : published_(published) {}
  // An empty wire overwrites the last session too, so a test can see that the service withdrew it.
  void publishSession(const std::optional<ShootingSessionWire>& wire) override { published_ = wire; }
  void resetWorkspaceForSession(const ShootingSessionWire&) override {}
  void presentWorkspaceForSession() override {}
  void publishProgress(const ShootingSessionProgress&) override {}
  void publishDestinationLabel(const std::string&) override {}
  void noteCaptureIdentity(const std::string&, const std::string&) override {}
  bool isDeletedShooting(const UUID&) override { return false; }
  void statusChanged() override {}

 private:
  // Refers to the harness's own member, so the host must not be called after that member is
  // destroyed.
  std::optional<ShootingSessionWire>& published_;
};

class CameraTransferHarness {
 public:
  struct Options {
    std::shared_ptr<CameraSystem> cameras;
    std::filesystem::path stateDirectory;  // reused across a "restart"
  };

  // An empty state argument puts the folder under root_, which is declared before state_ and
  // therefore exists when this initializer reads it. To play a restart with two harnesses, give
  // both the same folder.
  explicit CameraTransferHarness(std::shared_ptr<CameraSystem> cameras, std::filesystem::path state = {})
      : cameras_(std::move(cameras)), state_(state.empty() ? root_ / "state" : std::move(state)) {
    // The folders have to exist before make() builds the ledger and index on them. A state folder
    // that is already there is kept with its contents.
    std::filesystem::create_directories(state_);
    std::filesystem::create_directories(destination());
    std::filesystem::create_directories(temporary());
    make();
  }

  ~CameraTransferHarness() {
    // The service goes first, while the members its callbacks write to are still alive; by plain
    // member order, published, leases and received would be destroyed before it. The drain then
    // runs whatever is still queued while the harness is whole.
    service.reset();
    MainQueue::runUntilIdle();
  }

  // Makes the service again over the same files, as after a restart of the application.
  void make() {
    // The service holds raw pointers to the ledger and the index, so it is dropped before either
    // is replaced. On the first call there is nothing to drop.
    service.reset();
    ledger = std::make_unique<ShootingTransferLedger>(ShootingTransferLedger::Options{
        state_ / ShootingTransferLedger::fileName, [](const std::string&) { return false; }});
    ShootingSessionIndex::Options indexOptions;
    indexOptions.directory = state_;
    // The index reads the ledger through a raw pointer, so an index belongs to the ledger made in
    // the same call.
    indexOptions.ledgerRecords = [ledger = ledger.get()] { return ledger->allRecords(); };
    indexOptions.isDeleted = [](const UUID&) { return false; };
    index = ShootingSessionIndex::make(std::move(indexOptions));
    CameraTransferService::Options options;
    options.cameras = cameras_;
    options.ledger = ledger.get();
    options.sessionIndex = index.get();
    options.stateDirectory = state_;
    options.temporaryDirectory = temporary();
    options.acquireDestination = [this](const std::string& destinationID, const std::string&) {
      ShootingDestinationResolution resolution;
      // The flag is read on every acquisition, so a test can take the destination away or bring it
      // back mid-session. A refusal carries only a reason and adds to neither counter.
      if (destinationID != kCameraDestination.string() || !destinationAvailable) {
        resolution.reason = "destinationUnavailable";
        return resolution;
      }
      resolution.folder = destination();
      resolution.rootPath = destination();
      // Counts when the service gives the folder back; comparing releases with acquisitions shows
      // whether each grant was returned.
      resolution.release = [this] { ++releases; };
      ++acquisitions;
      return resolution;
    };
    options.host = std::make_shared<PublishedSessionHost>(published);
    service = CameraTransferService::make(std::move(options));
    CameraTransferHooks::Callbacks callbacks;
    callbacks.onTransportLease = [this](const ShootingTransportLease& lease) { leases.push_back(lease); };
    callbacks.onPhotoReceived = [this](const ShootingTransferRecord& record) { received.push_back(record); };
    service->setCallbacks(std::move(callbacks));
  }

  ShootingSessionWire wire(Date startedAt, std::optional<std::string> prefix = std::nullopt,
                           std::optional<std::string> subfolder = std::nullopt) const {
    // Every wire carries the same session id, so two calls describe one session, even with
    // different start dates.
    ShootingSessionWire wire;
    wire.sessionID = kCameraSession;
    wire.startedAt = startedAt;
    wire.sourceDeviceID = "phone-1";
    wire.sourceDisplayName = "Phone";
    wire.destinationMacID = "mac-1";
    wire.destinationID = kCameraDestination.string();
    wire.filenamePrefix = std::move(prefix);
    wire.subfolder = std::move(subfolder);
    wire.state = ShootingSessionState::active;
    return wire;
  }

  // Drives the main queue until no camera call, download or commit is on its way back.
  void settle() {
    // Blocks already queued may be what starts the work, so they run before the in-flight check;
    // otherwise a session that was only just posted would look settled.
    MainQueue::runUntilIdle();
    // A failed assertion leaves only this function, not the test that called it.
    ASSERT_TRUE(runMainUntil([this] { return !service->hasWorkInFlight(); }));
    MainQueue::runUntilIdle();
  }
  // Moves the main-queue clock on in steps of `step` at most, each once the camera's calls, downloads
  // and commits have come back, so that no timer of the service races them; settles after the last.
  void advance(std::chrono::milliseconds by,
               std::chrono::milliseconds step = std::chrono::milliseconds(250)) {
    // The time is covered in whole steps: 600 ms in steps of 250 takes three rounds, at 0, 250 and
    // 500. Zero only settles.
    for (std::chrono::milliseconds done{0}; done < by; done += step) {
      settle();
      ASSERT_TRUE(advanceMainClock(clock, step, {}, step));
    }
    settle();
  }

  std::vector<std::string> destinationNames(const std::filesystem::path& folder = {}) const {
    std::vector<std::string> names;
    // The listing does not descend, so photos in a subfolder are seen only when that folder is
    // passed. Names are sorted because directory order is unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? destination() : folder)) {
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<ShootingTransferRecord> receivedRows() const {
    std::vector<ShootingTransferRecord> rows;
    // Reads the ledger rather than the callback's list, so it also shows rows kept from before a
    // restart.
    for (const auto& row : ledger->records(kCameraSession)) {
      if (row.status == ShootingPhotoTransferState::received) rows.push_back(row);
    }
    return rows;
  }
  std::size_t temporaryFiles() const {
    // Counts each entry, whatever its type, so zero means no download left anything behind.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(temporary()), {}));
  }

  std::filesystem::path destination() const { return root_ / "destination"; }
  std::filesystem::path temporary() const { return root_ / "tmp"; }
  const std::filesystem::path& state() const { return state_; }

  XdgSandbox sandbox;
  // Declared ahead of the service so that the test clock is in place before the service is made
  // and outlasts it.
  MainQueueTestClock clock;
  std::unique_ptr<ShootingTransferLedger> ledger;
  std::shared_ptr<ShootingSessionIndex> index;
  std::shared_ptr<CameraTransferService> service;
  std::optional<ShootingSessionWire> published;
  std::vector<ShootingTransportLease> leases;
  std::vector<ShootingTransferRecord> received;
  bool destinationAvailable = true;
  int acquisitions = 0;
  int releases = 0;

 private:
  TempDir root_{"kelmora-camera-transfer"};
  std::shared_ptr<CameraSystem> cameras_;
  std::filesystem::path state_;
};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
inline std::string readFileText(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

}  // namespace kelmora::test
