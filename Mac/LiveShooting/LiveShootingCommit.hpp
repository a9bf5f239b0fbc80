#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Shared/Foundation/UUID.hpp"
#include "Shared/LiveShooting/LiveShootingPhotoTransfer.hpp"

namespace kelmora {

class LiveShootingPhotoCommittedListener;
class LiveShootingStore;

// The live commit: a phone's finished photo taken into its shooting in the store, with the answer for
// its sender. Where it goes, the store's intake, what the header asks beyond the file (crop, capture
// values of a resend) and the notices of what it changed. It never touches a connection: it is handed a
// staged file and gives back the answer, and tells its host (the committed-photo listener) of the
// original it committed and of the shooting it changed. The receiver's live bridge owns one, makes it
// with its notices as the host, feeds it the photos its connections finished and sends the answers.
//
// Threads: any, as the delivering connection's queue, its commit lane and its answer queue call it. It
// touches only the store (which locks itself) and its host, which must take the notices from any
// thread. No lock of its own: the host is given once, at construction.
class LiveShootingCommit {
 public:
  // `store` is not owned and must outlive the commit. `host` is told of each newly committed original
  // and of the shooting it changed; held weakly and locked per photo (none or gone: nobody is told).
  LiveShootingCommit(LiveShootingStore& store, std::weak_ptr<LiveShootingPhotoCommittedListener> host);
  LiveShootingCommit(const LiveShootingCommit&) = delete;
  LiveShootingCommit& operator=(const LiveShootingCommit&) = delete;

  // Commits the finished staged file at `sourceURL` into the header's shooting and returns the answer
  // for the sender. Only a participant of that shooting (a connected one while it is live) may add
  // photos; others get "notParticipant". Never throws: every failure is a failed result with its
  // reason. Blocks on file work. The staged file stays the caller's (it is moved away on success).
  LiveShootingPhotoResultPayload commitIncoming(const LiveShootingPhotoHeaderPayload& header,
                                                const std::string& authenticatedDeviceID,
                                                const std::filesystem::path& sourceURL);
  // commitIncoming in two halves, so the connection goes on receiving while the write that holds the
  // photo is under way. beginIncoming runs up to the store's record of the photo; `onWritten` is called
  // once that write ended (on the writing thread, which it must not keep), and never when the answer
  // needed no write (`waitsForWrite` false). finishIncoming gives the answer (waiting for the write when
  // it has not ended) and tells the host.
  class IncomingCommit;
  std::shared_ptr<IncomingCommit> beginIncoming(const LiveShootingPhotoHeaderPayload& header,
                                                const std::string& authenticatedDeviceID,
                                                const std::filesystem::path& sourceURL,
                                                std::move_only_function<void()> onWritten);
  // beginIncoming for the photos of one connection that are whole together, in their order: they are
  // installed one after another, their folder synced once and their records handed to the writer
  // together, so a connection that fell behind the disk catches up with one folder sync and one write
  // rather than one of each per photo. A photo whose key came earlier in the same call is begun after
  // the ones before it are recorded, as if called apart. One commit per photo, in order.
  struct Incoming {
    LiveShootingPhotoHeaderPayload header;
    std::string authenticatedDeviceID;
    std::filesystem::path sourceURL;
    std::move_only_function<void()> onWritten;
    // Called once the photo's commit was begun (or answered without the intake), before the photos
    // after it are: the caller lets go of the staged file and of the writer's hold for it there.
    std::move_only_function<void()> onBegun;
  };
  std::vector<std::shared_ptr<IncomingCommit>> beginIncomings(std::span<Incoming> photos);
  static bool waitsForWrite(const IncomingCommit& commit);
  LiveShootingPhotoResultPayload finishIncoming(IncomingCommit& commit);
  // A photo of the shooting is being received (ShootingIntake::expectCommit): held until its
  // commit was begun or it was given up.
  std::shared_ptr<void> expectIncoming(const UUID& sessionID);

 private:
  // A received photo's checks and its request for the intake, or the answer they reached.
  std::shared_ptr<IncomingCommit> prepareIncoming(const LiveShootingPhotoHeaderPayload& header,
                                                  const std::string& authenticatedDeviceID,
                                                  const std::filesystem::path& sourceURL);

  LiveShootingStore& store_;
  const std::weak_ptr<LiveShootingPhotoCommittedListener> host_;
};

}  // namespace kelmora
