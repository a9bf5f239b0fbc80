/*
 * Runs the send section's model from the main queue and hands each send to a thread of its own.
 * `send` freezes the files, the offer and the phone, and the thread's callbacks come back as
 * main-queue jobs that move `state_` and `progress_` until `finish` or `finishCancelled` settles
 * the send. `sendTask_` marks the current send, so a result is dropped when a newer send has taken
 * its place. Updates of the phone list steer a running send through the shared address and decide
 * whether the chosen phone can stay chosen.
 */
#include "Mac/SendToPhone/MacToIPhoneSendService.hpp"

#include <algorithm>
#include <set>
#include <thread>

#include "Mac/Foundation/L.hpp"
#include "Mac/Security/IPhonePeerKeyPins.hpp"
#include "Mac/SendToPhone/MacToIPhoneFilePicker.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {

// Shared by the model, the send's thread and its last job, so the cancellation stays valid for the
// thread after `cancel` has reset `sendTask_`.
struct MacToIPhoneSendService::SendTask {
  SendCancellation cancellation;
  std::string phoneID;
  // Where the phone is now; moved by `updatePhones` while the send runs.
  std::shared_ptr<SendTargetAddress> address;
};

namespace {

using Kind = MacToIPhoneSendSession::ProbeError::Kind;

// Runs `job` on the main queue while the model lives.
void onMain(const std::weak_ptr<bool>& alive, std::function<void()> job) {
  // `alive` expires with the model, and both the model's end and this job belong to the main
  // queue, so the model cannot go away between the check and the job.
  DispatchQueue::main().async([alive, job = std::move(job)] {
    if (alive.lock()) job();
  });
}

}  // namespace

MacToIPhoneSendService::MacToIPhoneSendService(EnvironmentProvider environment)
    : environment_(std::move(environment)) {}

MacToIPhoneSendService::~MacToIPhoneSendService() {
  *alive_ = false;
  // The cancel has to come before the joins: `join` waits until the session returns, which could
  // otherwise last as long as the phone takes to decide.
  if (sendTask_) sendTask_->cancellation.cancel();
  for (auto& running : sendThreads_) running.thread.join();
}

void MacToIPhoneSendService::setSelectedPhoneID(std::optional<std::string> id) {
  selectedPhoneID_ = std::move(id);
  changes_.send();
}

void MacToIPhoneSendService::setPhoneUnavailableMessage(std::optional<std::string> message) {
  if (message == phoneUnavailableMessage_) return;
  // Without a message there is no vanished phone to watch for, so the id goes with it.
  if (!message) unavailablePhoneID_.reset();
  phoneUnavailableMessage_ = std::move(message);
  changes_.send();
}

bool MacToIPhoneSendService::canSend() const {
  return !files_.empty() && selectedPhoneID_ && !isInProgress(state_);
}

std::int64_t MacToIPhoneSendService::photoLibraryCompatibleCount() const {
  return std::count_if(files_.begin(), files_.end(),
                       [](const MacToIPhoneSelectedFile& f) { return isPhotoLibraryCompatible(f.itemKind); });
}

std::int64_t MacToIPhoneSendService::totalByteCount() const {
  std::int64_t sum = 0;
  for (const auto& file : files_) sum += file.byteCount;
  return sum;
}

std::string MacToIPhoneSendService::compactSummaryLine() const {
  if (files_.empty()) return {};
  const auto count = static_cast<std::int64_t>(files_.size());
  const auto photos = photoLibraryCompatibleCount();
  // The photo wording needs every file to be one: 3 of 3 takes it, while 2 of 3 reads as 3 files
  // and leaves the split into 2 and 1 to `breakdownLine`.
  const auto countText = photos == count ? L::iPhonePeerPhotosVideos(photos) : L::iPhonePeerFileCount(count);
  return countText + " · " + L::byteCount(totalByteCount());
}

std::optional<std::string> MacToIPhoneSendService::breakdownLine() const {
  const auto photos = photoLibraryCompatibleCount();
  const auto count = static_cast<std::int64_t>(files_.size());
  if (photos == 0 || photos >= count) return std::nullopt;
  return L::iPhonePeerBatchBreakdown(photos, count - photos);
}

void MacToIPhoneSendService::append(std::vector<MacToIPhoneSelectedFile> newFiles) {
  std::set<std::filesystem::path> present;
  for (const auto& file : files_) present.insert(file.url.lexically_normal());
  for (auto& file : newFiles) {
    // The insert fails for a path already listed and for one repeated within `newFiles`, so the
    // first entry stays. The comparison is by text: two links to one file are two entries. The
    // file turned away has its access ended, as it never reaches the list.
    if (!present.insert(file.url.lexically_normal()).second) {
      if (file.access) file.access->stop();
      continue;
    }
    files_.push_back(std::move(file));
  }
  // Other ends, such as `failed`, are left standing when files are added.
  if (state_ == MacToIPhoneSendState::completed || state_ == MacToIPhoneSendState::cancelled)
    state_ = MacToIPhoneSendState::idle;
  changes_.send();
}

void MacToIPhoneSendService::chooseFiles(const std::vector<std::filesystem::path>& paths) {
  if (isInProgress(state_)) return;
  // Remembered because an empty pick never reaches `append`, whose signal would otherwise announce
  // that the text was cleared.
  const bool toldOfRejection = dropRejection_.has_value();
  dropRejection_.reset();
  auto picked = MacToIPhoneFilePicker::ingest(paths).files;
  // A dialog cancelled, or left with nothing that can be sent, keeps what the section shows.
  if (picked.empty()) {
    if (toldOfRejection) changes_.send();
    return;
  }
  append(std::move(picked));
}

void MacToIPhoneSendService::ingestDroppedURLs(const std::vector<std::filesystem::path>& paths) {
  if (isInProgress(state_)) return;
  auto result = MacToIPhoneFilePicker::ingest(paths);
  const bool usable = !result.files.empty();
  const bool skipped = result.skippedFolders + result.skippedOther > 0;
  // One file and a folder give the partial text, two folders alone the folder text, and a folder
  // with a socket the unsupported text.
  if (!skipped) {
    dropRejection_.reset();
  } else if (usable) {
    dropRejection_ = L::text("mac.send_to_iphone.drop_partial");
  } else if (result.skippedOther == 0) {
    dropRejection_ = L::text("mac.send_to_iphone.drop_folders");
  } else {
    dropRejection_ = L::text("mac.send_to_iphone.drop_unsupported");
  }
  // Called even with no usable file, since its signal is what announces the new `dropRejection_`;
  // a `completed` state returns to `idle` this way too.
  append(std::move(result.files));
}

void MacToIPhoneSendService::removeFile(const std::string& logicalID) {
  if (isInProgress(state_)) return;
  const auto it = std::find_if(files_.begin(), files_.end(),
                               [&](const MacToIPhoneSelectedFile& f) { return f.logicalID == logicalID; });
  if (it == files_.end()) return;
  // Ended explicitly, because another copy of the file may share the access and would keep it open
  // after the erase.
  if (it->access) it->access->stop();
  files_.erase(it);
  if (files_.empty() &&
      (state_ == MacToIPhoneSendState::completed || state_ == MacToIPhoneSendState::cancelled))
    state_ = MacToIPhoneSendState::idle;
  changes_.send();
}

// Announces nothing: `clearAll` and `finish` send one signal after their other changes.
void MacToIPhoneSendService::stopAll() {
  for (const auto& file : files_)
    if (file.access) file.access->stop();
  files_.clear();
}

void MacToIPhoneSendService::clearAll() {
  if (isInProgress(state_)) return;
  stopAll();
  dropRejection_.reset();
  if (state_ == MacToIPhoneSendState::completed || state_ == MacToIPhoneSendState::cancelled)
    state_ = MacToIPhoneSendState::idle;
  changes_.send();
}

void MacToIPhoneSendService::send(const MacAvailableIPhone& phone) {
  // The selected id only has to be present; the target is the phone passed in.
  if (!canSend() || !phone.canConnect() || !phone.endpoint || files_.empty()) return;
  auto environment = environment_();
  // Built from the same `files_` that the thread's lambda copies below, so the offer and the media
  // describe one list in one order.
  const auto offer = MacToIPhoneFilePicker::makeTransfer(files_).makeMacOffer(
      environment.installationID, environment.displayName, environment.appVersion);
  destinationName_ = phone.displayName;
  completedItemCount_ = static_cast<std::int64_t>(files_.size());
  progress_.reset();
  dropRejection_.reset();
  phoneUnavailableMessage_.reset();
  failureMessage_.reset();
  resultNotice_.reset();
  phoneWithChangedKey_.reset();
  unavailablePhoneID_.reset();
  state_ = MacToIPhoneSendState::connecting;
  if (sendTask_) sendTask_->cancellation.cancel();
  auto task = std::make_shared<SendTask>();
  task->phoneID = phone.installationID;
  // The session reads this address through `target`, which lets `updatePhones` move it while the
  // thread runs.
  task->address = std::make_shared<SendTargetAddress>(*phone.endpoint);
  sendTask_ = task;
  changes_.send();

  const MacToIPhoneSendSession::Target target{phone.installationID, phone.displayName, *phone.endpoint,
                                              task->address};
  std::weak_ptr<bool> alive = alive_;
  // Joins just the threads whose flag is set. The flag is stored as a thread's last step, so the
  // main queue does not wait for a session here.
  std::erase_if(sendThreads_, [](SendThread& done) {
    if (!done.finished->load()) return false;
    done.thread.join();
    return true;
  });
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread(
      [this, alive, task, target, offer, files = files_, environment = std::move(environment), finished] {
        auto result = MacToIPhoneSendSession::run(
            target, offer, files,
            [this, alive](MacToIPhoneSendState s) {
              onMain(alive, [this, s] {
                // Only while this send is still the model's own and not cancelled.
                if (state_ == MacToIPhoneSendState::cancelled || !isInProgress(state_)) return;
                state_ = s;
                changes_.send();
              });
            },
            [this, alive](const MacToIPhoneByteProgress& p) {
              onMain(alive, [this, p] {
                // Progress queued before a cancel would otherwise bring back what
                // `finishCancelled` has cleared.
                if (!isInProgress(state_)) return;
                progress_ = p;
                changes_.send();
              });
            },
            task->cancellation, environment);
        onMain(alive, [this, task, result, name = target.displayName, id = target.installationID] {
          if (sendTask_ != task && sendTask_) return;  // a newer send took over
          // Read on arrival, not on the send's thread, so a cancel made after the session returned
          // still counts, even against a success.
          const bool cancelled = task->cancellation.isCancelled();
          if (result) {
            if (cancelled) return finishCancelled();
            return finish(*result);
          }
          // A cancel closes the connection under the session, which may surface as some other kind
          // of error; the flag then tells the user's cancel from a failure.
          switch (result.error().kind) {
            case Kind::taskCancelled:
              return finishCancelled();
            case Kind::timeout:
              return finish(cancelled ? MacToIPhoneSendState::cancelled : MacToIPhoneSendState::timedOut);
            case Kind::phoneKeyChanged:
              if (cancelled) return finish(MacToIPhoneSendState::cancelled);
              // Outlives the send: `forgetChangedPhoneKey` needs the id for the key store and the
              // name for its texts, by which time the phone may have left the list.
              phoneWithChangedKey_ = id;
              phoneWithChangedKeyName_ = name;
              return finish(MacToIPhoneSendState::failed,
                            L::format("mac.send_to_iphone.phone_key_changed", {name}));
            default:
              return finish(cancelled ? MacToIPhoneSendState::cancelled : MacToIPhoneSendState::failed);
          }
        });
        finished->store(true);
      });
  sendThreads_.push_back({std::move(thread), std::move(finished)});
}

void MacToIPhoneSendService::finish(MacToIPhoneSendState state, std::optional<std::string> failure) {
  // The user's cancel has already settled the state, and a late result must not replace it.
  if (state_ == MacToIPhoneSendState::cancelled) return;
  sendTask_.reset();
  // Only a completed send gives up its files; after a refusal or failure they stay listed for
  // another try. `completedItemCount_` was taken at the start, so the count survives the clearing.
  if (state == MacToIPhoneSendState::completed) stopAll();
  state_ = state;
  failureMessage_ = std::move(failure);
  resultNotice_.reset();
  if (state != MacToIPhoneSendState::completed && state != MacToIPhoneSendState::transferring)
    progress_.reset();
  // Has to follow the new `state_`: while a send is in progress the check leaves a vanished phone
  // chosen, and this call makes up for it.
  refreshSelectionAvailabilityQuietly();
  changes_.send();
}

void MacToIPhoneSendService::forgetChangedPhoneKey() {
  if (!phoneWithChangedKey_ || isInProgress(state_)) return;
  auto environment = environment_();
  if (!environment.pins) return;
  // On a refusal `phoneWithChangedKey_` stays set, so the user can try again.
  if (!environment.pins->forget(*phoneWithChangedKey_)) {
    failureMessage_ = L::format("mac.send_to_iphone.phone_key_forget_failed", {phoneWithChangedKeyName_});
    changes_.send();
    return;
  }
  phoneWithChangedKey_.reset();
  // Good news, not a failure: it takes the failure's place, so it is not shown as one.
  failureMessage_.reset();
  resultNotice_ = L::format("mac.send_to_iphone.phone_key_forgotten", {phoneWithChangedKeyName_});
  changes_.send();
}

void MacToIPhoneSendService::finishCancelled() {
  sendTask_.reset();
  progress_.reset();
  state_ = MacToIPhoneSendState::cancelled;
  refreshSelectionAvailabilityQuietly();
  changes_.send();
}

void MacToIPhoneSendService::cancel() {
  if (!isInProgress(state_)) return;
  // The thread is told to end but not joined, so the main queue does not wait for it; a later
  // `send` or the destructor joins it.
  if (sendTask_) sendTask_->cancellation.cancel();
  sendTask_.reset();
  finishCancelled();
}

// Goes back to `idle` without sending. After a failure the files are still listed and ready; after
// a completed send the list was emptied.
void MacToIPhoneSendService::sendAgain() {
  if (!isFinished(state_)) return;
  progress_.reset();
  state_ = MacToIPhoneSendState::idle;
  changes_.send();
}

void MacToIPhoneSendService::updatePhones(std::vector<MacAvailableIPhone> phones) {
  lastPhones_ = std::move(phones);
  // A phone found again at another endpoint is reached there by the send that is still connecting.
  if (sendTask_ && isInProgress(state_)) {
    // A phone that drops out of the list, or is listed without an endpoint, leaves the address at
    // its last known place.
    for (const auto& phone : lastPhones_)
      if (phone.installationID == sendTask_->phoneID && phone.endpoint && phone.canConnect())
        sendTask_->address->moveTo(*phone.endpoint);
  }
  refreshSelectionAvailabilityQuietly();
  changes_.send();
}

bool MacToIPhoneSendService::reachable(const std::string& phoneID) const {
  return std::any_of(lastPhones_.begin(), lastPhones_.end(), [&](const MacAvailableIPhone& p) {
    return p.installationID == phoneID && p.canConnect();
  });
}

void MacToIPhoneSendService::refreshSelectionAvailability() {
  if (refreshSelectionAvailabilityQuietly()) changes_.send();
}

bool MacToIPhoneSendService::refreshSelectionAvailabilityQuietly() {
  if (!selectedPhoneID_) {
    // The phone the message says is gone is listed again: the message would now be wrong. It stays
    // unchosen, so that nothing the user did not choose becomes the target.
    if (!phoneUnavailableMessage_ || !unavailablePhoneID_ || !reachable(*unavailablePhoneID_)) return false;
    phoneUnavailableMessage_.reset();
    unavailablePhoneID_.reset();
    return true;
  }
  // Reports a change only when there was a message to take back, so a list update with a reachable
  // phone causes no needless signal from `refreshSelectionAvailability`.
  if (reachable(*selectedPhoneID_)) {
    const bool changed = phoneUnavailableMessage_.has_value();
    phoneUnavailableMessage_.reset();
    unavailablePhoneID_.reset();
    return changed;
  }
  if (isInProgress(state_)) return false;
  // The id is kept as the one to watch for, and set together with the message; the branch above
  // needs both to take the message back.
  unavailablePhoneID_ = std::move(selectedPhoneID_);
  selectedPhoneID_.reset();
  phoneUnavailableMessage_ = L::text("mac.send_to_iphone.phone_unavailable");
  return true;
}

}  // namespace kelmora
