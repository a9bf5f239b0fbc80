#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Mac/SendToPhone/MacAvailableIPhone.hpp"
#include "Mac/SendToPhone/MacToIPhoneSelectedFile.hpp"
#include "Mac/SendToPhone/MacToIPhoneSendSession.hpp"
#include "Mac/SendToPhone/MacToIPhoneSendState.hpp"
#include "Platform/Observation/Signal.hpp"

namespace kelmora {

// The model behind the send section: the files chosen for sending, the chosen phone, the state and
// byte progress of the current send, and the texts about refused drops and a vanished phone.
//
// Threads: main queue only; every change is announced on `changes`. A send runs on a thread of its own
// and reports back through jobs on the main queue, which do nothing once the model is gone. At most one
// send runs; while it runs, the list cannot change, so it never loses its files. A result that arrives
// after the user cancelled is ignored.
class MacToIPhoneSendService {
 public:
  // Who this computer is for a send; asked at each send.
  using EnvironmentProvider = std::function<MacToIPhoneSendSession::Environment()>;

  explicit MacToIPhoneSendService(EnvironmentProvider environment);
  ~MacToIPhoneSendService();
  MacToIPhoneSendService(const MacToIPhoneSendService&) = delete;
  MacToIPhoneSendService& operator=(const MacToIPhoneSendService&) = delete;

  const std::vector<MacToIPhoneSelectedFile>& files() const { return files_; }
  const std::optional<std::string>& selectedPhoneID() const { return selectedPhoneID_; }
  void setSelectedPhoneID(std::optional<std::string> id);
  MacToIPhoneSendState state() const { return state_; }
  const std::optional<MacToIPhoneByteProgress>& progress() const { return progress_; }
  const std::string& destinationName() const { return destinationName_; }
  const std::optional<std::string>& dropRejection() const { return dropRejection_; }
  const std::optional<std::string>& phoneUnavailableMessage() const { return phoneUnavailableMessage_; }
  // The section clears the message when the user chooses another phone.
  void setPhoneUnavailableMessage(std::optional<std::string> message);
  std::int64_t completedItemCount() const { return completedItemCount_; }
  // Why the last send failed, where the user can act on it (a phone whose key changed); else none.
  const std::optional<std::string>& failureMessage() const { return failureMessage_; }
  // A word on the last send that reports no failure and stands in place of the failure (the old key was
  // forgotten, so the next send can go); none otherwise.
  const std::optional<std::string>& resultNotice() const { return resultNotice_; }
  // The phone whose key differed from the one this computer trusted at the last send; none otherwise.
  // Only the user can tell a reinstalled phone from another host, so the section offers to forget it.
  const std::optional<std::string>& phoneWithChangedKey() const { return phoneWithChangedKey_; }
  // Forgets the key trusted for `phoneWithChangedKey()` (the next send trusts what that phone presents)
  // and says so in `resultNotice()`. Nothing while none is set; when the key store refuses,
  // `failureMessage()` says so.
  void forgetChangedPhoneKey();
  const Signal<>& changes() const { return changes_; }

  bool canSend() const;
  std::int64_t photoLibraryCompatibleCount() const;
  std::int64_t totalByteCount() const;
  std::string compactSummaryLine() const;
  std::optional<std::string> breakdownLine() const;

  // The files the section's open panel returned (only regular files are taken).
  void chooseFiles(const std::vector<std::filesystem::path>& paths);
  void ingestDroppedURLs(const std::vector<std::filesystem::path>& paths);
  // Adds files not in the list yet (by path); a `completed` or `cancelled` state returns to `idle`.
  void append(std::vector<MacToIPhoneSelectedFile> newFiles);
  // Removing the last file after a `completed` or `cancelled` send returns to `idle`, as clearing does.
  void removeFile(const std::string& logicalID);
  void clearAll();
  void send(const MacAvailableIPhone& phone);
  void cancel();
  void sendAgain();
  void updatePhones(std::vector<MacAvailableIPhone> phones);
  const std::vector<MacAvailableIPhone>& lastPhones() const { return lastPhones_; }
  // Drops the chosen phone, with `phoneUnavailableMessage()`, once `lastPhones()` no longer lists it as
  // reachable (not while a send runs); takes the message back once that phone is listed again, as it
  // would then be wrong. Announces what it changed.
  void refreshSelectionAvailability();

 private:
  struct SendTask;
  void finish(MacToIPhoneSendState state, std::optional<std::string> failure = std::nullopt);
  void finishCancelled();
  void stopAll();
  bool reachable(const std::string& phoneID) const;
  // `refreshSelectionAvailability` without the announcement; true when it changed something.
  bool refreshSelectionAvailabilityQuietly();

  EnvironmentProvider environment_;
  std::vector<MacToIPhoneSelectedFile> files_;
  std::optional<std::string> selectedPhoneID_;
  MacToIPhoneSendState state_ = MacToIPhoneSendState::idle;
  std::optional<MacToIPhoneByteProgress> progress_;
  std::string destinationName_;
  std::optional<std::string> dropRejection_;
  std::optional<std::string> phoneUnavailableMessage_;
  // The phone whose going `phoneUnavailableMessage_` reports.
  std::optional<std::string> unavailablePhoneID_;
  std::optional<std::string> resultNotice_;
  std::optional<std::string> failureMessage_;
  std::optional<std::string> phoneWithChangedKey_;
  std::string phoneWithChangedKeyName_;
  std::int64_t completedItemCount_ = 0;
  std::shared_ptr<SendTask> sendTask_;
  // A send blocks its thread for the whole send, so each runs on a thread of its own, owned here:
  // finished ones are joined when the next send starts, the rest (cancelled, so ending within
  // moments) by the destructor. Main queue only.
  struct SendThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::vector<SendThread> sendThreads_;
  std::vector<MacAvailableIPhone> lastPhones_;
  Signal<> changes_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelmora
