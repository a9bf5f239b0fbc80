// The intake's roads: one commit, one begun and finished apart (its handle in flight), a batch of them
// under one hold of the lock and one write, and the hold for photos announced on their way. The steps
// each road takes, the upkeep of originals already held and the start's recording of interrupted
// batches are parts of their own, which the members below hand their work to.
#include "Mac/Store/ShootingIntake.hpp"

#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Mac/Store/ShootingIntakeCommit.hpp"
#include "Mac/Store/ShootingRecordWriter.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/LiveShooting/LiveShootingCommittedName.hpp"

namespace kelmora {

namespace fs = std::filesystem;

// The three commit and upkeep steps share one records view, writer and staged-still map, so a
// still staged by one step is seen by the others. adoption_ receives this intake before it is
// fully built, which works because its constructor only keeps the reference.
ShootingIntake::ShootingIntake(ShootingRecordsView records, ShootingRecordWriter& writer,
                               std::map<std::string, StagedLivePhoto>& stagedLivePhotos,
                               ShootingAttributeChanges& attributes)
    : records_(records),
      writer_(writer),
      install_(records, writer, stagedLivePhotos),
      record_(records, writer, stagedLivePhotos),
      upkeep_(records, writer, stagedLivePhotos, attributes),
      adoption_(records, *this),
      expectations_(std::make_shared<CommitExpectations>(this)) {}

// Tokens of expectCommit may outlive the intake, so the link to it is cut before any member goes.
// Running this after an earlier stopExpecting changes nothing.
ShootingIntake::~ShootingIntake() {
  stopExpecting();
}

void ShootingIntake::stopExpecting() {
  // A token being dropped holds this mutex for its whole call into the intake, so taking it here
  // waits that call out. Since that call takes the store's lock, waiting here with the store's
  // lock held could deadlock.
  std::lock_guard guard(expectations_->mutex);
  expectations_->intake = nullptr;
}

std::shared_ptr<void> ShootingIntake::expectCommit(const UUID& sessionID) {
  {
    MutexLock lock(records_.mutex());
    writer_.commitAnnouncedUnlocked(sessionID);
  }
  // The pointer is null but the token is live: a shared_ptr runs its deleter for a null pointer
  // too, once the last copy goes. Testing the token as a bool therefore gives false and says
  // nothing about the hold. The deleter keeps its own reference to the link, so the mutex exists
  // even after the intake is gone.
  return std::shared_ptr<void>(nullptr, [link = expectations_, sessionID](void*) {
    std::lock_guard guard(link->mutex);
    if (link->intake != nullptr) link->intake->commitOnItsWayCame(sessionID);
  });
}

void ShootingIntake::commitOnItsWayCame(const UUID& sessionID) {
  MutexLock lock(records_.mutex());
  writer_.commitCameUnlocked(sessionID);
}

std::string ShootingIntake::committedFilename(std::string_view photoID, std::string_view originalFilename,
                                              ShootingResourceRole role) {
  return LiveShootingCommittedName::committedFilename(photoID, originalFilename, role);
}

std::expected<ShootingIntake::CommitOutcome, StoreError> ShootingIntake::commitOriginal(
    const CommitRequest& request) {
  for (;;) {
    // Each pass starts from a fresh commit, so nothing of an abandoned pass reaches the next one.
    ShootingIntakeCommit commit;
    install_.prepareCommit(request, commit);
    if (commit.restart) continue;
    if (!commit.answer) {
      MutexLock lock(records_.mutex());
      record_.recordCommitUnlocked(request, commit);
      // Recording can itself settle the commit. Only one still without an answer has a write to
      // wait for.
      if (!commit.answer) record_.awaitCommitUnlocked(request, commit);
    }
    // Runs after the lock's scope has closed, for early answers as well as written ones.
    ShootingIntakeRecord::completeCommit(commit);
    return *commit.answer;
  }
}

struct ShootingIntake::CommitInFlight::State {
  ShootingIntake* intake = nullptr;
  // A copy, because the request is needed again when the commit is finished, by which time the
  // caller's own may be gone.
  CommitRequest request;
  ShootingIntakeCommit commit;
  bool finished = false;
};

ShootingIntake::CommitInFlight::CommitInFlight(std::unique_ptr<State> state) : state_(std::move(state)) {}
ShootingIntake::CommitInFlight::CommitInFlight(CommitInFlight&&) noexcept = default;
ShootingIntake::CommitInFlight& ShootingIntake::CommitInFlight::operator=(CommitInFlight&&) noexcept =
    default;

ShootingIntake::CommitInFlight::~CommitInFlight() {
  // Its waiter and, on a failed write, its installed file would otherwise stay behind.
  if (state_ && !state_->finished) (void)state_->intake->finishCommitOriginal(std::move(*this));
}

std::unique_ptr<ShootingIntake::CommitInFlight::State> ShootingIntake::CommitInFlight::takeState() {
  return std::move(state_);
}

bool ShootingIntake::CommitInFlight::waitsForWrite() const {
  return state_ && !state_->finished && !state_->commit.answer;
}

ShootingIntake::CommitInFlight ShootingIntake::beginCommitOriginal(
    const CommitRequest& request, std::move_only_function<void()> onWritten) {
  std::vector<std::move_only_function<void()>> tell;
  tell.push_back(std::move(onWritten));
  return std::move(beginCommitOriginals(std::span(&request, 1), std::move(tell)).front());
}

std::vector<ShootingIntake::CommitInFlight> ShootingIntake::beginCommitOriginals(
    std::span<const CommitRequest> requests, std::vector<std::move_only_function<void()>> onWritten) {
  // A short or empty list is filled up with empty functions, so onWritten[i] exists for every
  // request; commitOriginals passes none at all.
  onWritten.resize(requests.size());
  std::vector<std::unique_ptr<CommitInFlight::State>> states;
  states.reserve(requests.size());
  // A set, so that five photos bound for the same Originals cost one sync, not five.
  std::set<fs::path> folders;
  for (const CommitRequest& request : requests) {
    auto& state = states.emplace_back(std::make_unique<CommitInFlight::State>());
    state->intake = this;
    state->request = request;
    ShootingIntakeCommit& commit = state->commit;
    do {
      commit = ShootingIntakeCommit{};
      // Set again on each pass, since the fresh commit above has wiped it. The folder is synced
      // once below instead of per install.
      commit.syncsFolder = false;
      install_.prepareCommit(request, commit);
    } while (commit.restart);
    if (!commit.answer) folders.insert(commit.originals);
  }
  // The installed names last before any record names them. As with one install, a folder sync that fails
  // is not a failure of the commits: the files are in place, only their durability is not confirmed.
  for (const fs::path& folder : folders) (void)FileSystem::syncDirectory(folder);
  {
    MutexLock lock(records_.mutex());
    for (std::size_t i = 0; i < requests.size(); ++i) {
      ShootingIntakeCommit& commit = states[i]->commit;
      if (commit.answer) continue;
      record_.recordCommitUnlocked(requests[i], commit);
      // A commit left unanswered by recording holds a ticket for its write. Without a callback the
      // write is not detached, and finishCommitOriginal waits for it.
      if (!commit.answer && onWritten[i])
        writer_.detachCommitWriteUnlocked(*commit.ticket, std::move(onWritten[i]));
    }
  }
  std::vector<CommitInFlight> handles;
  handles.reserve(states.size());
  for (auto& state : states) handles.emplace_back(std::move(state));
  return handles;
}

std::expected<ShootingIntake::CommitOutcome, StoreError> ShootingIntake::finishCommitOriginal(
    CommitInFlight handle) {
  // Taking the state empties the handle, so its destructor does nothing on return. A handle
  // already moved from or finished has no state and must not be passed.
  auto state = handle.takeState();
  state->finished = true;
  ShootingIntakeCommit& commit = state->commit;
  if (!commit.answer) {
    MutexLock lock(records_.mutex());
    record_.awaitCommitUnlocked(state->request, commit);
  }
  ShootingIntakeRecord::completeCommit(commit);
  return std::move(*commit.answer);
}

std::vector<std::expected<ShootingIntake::CommitOutcome, StoreError>> ShootingIntake::commitOriginals(
    std::span<const CommitRequest> requests) {
  // Every record is in the shooting before the first answer is awaited: one write takes them all.
  std::vector<std::expected<CommitOutcome, StoreError>> answers;
  answers.reserve(requests.size());
  // Answers keep the order of the requests. If the second of three is a duplicate, its answer is
  // already there and needs no wait, while the first and third are awaited in turn.
  for (auto& commit : beginCommitOriginals(requests, {}))
    answers.push_back(finishCommitOriginal(std::move(commit)));
  return answers;
}

std::optional<LiveShootingAttributeCaptureApplyResult> ShootingIntake::applyCaptureAttributeSnapshot(
    const UUID& sessionID, const std::string& photoID, const std::map<std::string, UUID>& assignments,
    std::optional<std::int64_t> catalogRevision, bool overwriteExisting) {
  return upkeep_.applyCaptureAttributeSnapshot(sessionID, photoID, assignments, catalogRevision,
                                               overwriteExisting);
}

std::optional<LiveShootingPhoto> ShootingIntake::ensureCameraMetadata(const UUID& sessionID,
                                                                      const std::string& photoID,
                                                                      const fs::path& fileURL) {
  return upkeep_.ensureCameraMetadata(sessionID, photoID, fileURL);
}

void ShootingIntake::noteOriginalContentChanged(const UUID& sessionID, const std::string& photoID, Date at) {
  upkeep_.noteOriginalContentChanged(sessionID, photoID, at);
}

void ShootingIntake::recoverMissingOriginals(const UUID& sessionID) {
  upkeep_.recoverMissingOriginals(sessionID);
}

std::optional<std::size_t> ShootingIntake::unnamedOriginalCount(const UUID& sessionID) const {
  return upkeep_.unnamedOriginalCount(sessionID);
}

std::optional<std::vector<std::string>> ShootingIntake::unnamedOriginals(const UUID& sessionID) const {
  return upkeep_.unnamedOriginals(sessionID);
}

// Adoption takes the store's lock itself and comes back through commitOriginals, so the caller
// must not hold it.
std::size_t ShootingIntake::adoptInterruptedBatch(const UUID& sessionID) {
  return adoption_.adoptInterruptedBatch(sessionID);
}

// The shooting ids are copied under the lock and then adopted one by one without it; a shooting
// gone by then adds 0 to the sum.
std::size_t ShootingIntake::adoptInterruptedBatches() {
  return adoption_.adoptInterruptedBatches();
}

void ShootingIntake::dropStagedStill(const std::string& photoID) {
  install_.dropStagedStill(photoID);
}

}  // namespace kelmora
