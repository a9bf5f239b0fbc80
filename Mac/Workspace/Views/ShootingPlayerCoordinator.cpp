/*
 * Carries the workspace's tokens and the user's presses to the media engine, and the engine's
 * reports back to the bar. A token enters through apply, which either replaces the item or issues
 * a play or pause; the bar's button and timeline enter through togglePlay and the scrub methods.
 * Play and pause commands meet in perform, which keeps `commandedPlaying_`, the engine and the
 * button in step. Callbacks handed to the engine or the bar hold the coordinator by QPointer, so a
 * late one finds null instead of a dead object.
 */
#include "Mac/Workspace/Views/ShootingPlayerCoordinator.hpp"

#include <algorithm>
#include <cmath>

#include "Mac/Workspace/Views/ShootingPlayerMedia.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Workspace/ShootingPlaybackControl.hpp"
#include "Shared/Workspace/ShootingPlaybackTransportPolicy.hpp"

namespace kelmora {
namespace {

const Logger& log() {
  static const Logger logger("app.kelmora", "playback");
  return logger;
}

}  // namespace

ShootingPlayerCoordinator::ShootingPlayerCoordinator(std::unique_ptr<ShootingPlayerMedia> media,
                                                     std::function<double()> now, QObject* parent)
    : QObject(parent), media_(std::move(media)), now_(std::move(now)) {
  clock_.setInterval(1000 / ShootingPlaybackTransportPolicy::clockHz);
  QObject::connect(&clock_, &QTimer::timeout, this, [this] { clockTick(); });
}

ShootingPlayerCoordinator::~ShootingPlayerCoordinator() {
  releasePlayer();
}

void ShootingPlayerCoordinator::attachTransport(ShootingVideoTransportBar* transport) {
  transport_ = transport;
  // Without a bar the item still plays; each use of `transport_` checks it first.
  if (!transport) return;
  // The bar lives in the view; the view owns this coordinator too, but the bar may go first.
  QPointer<ShootingPlayerCoordinator> self(this);
  transport->onPlayPause = [self] {
    if (self) self->togglePlay();
  };
  transport->onScrubBegin = [self](double s) {
    if (self) self->beginScrub(s);
  };
  transport->onScrub = [self](double s) {
    if (self) self->dragScrub(s);
  };
  transport->onScrubEnd = [self](double s) {
    if (self) self->endScrub(s);
  };
}

void ShootingPlayerCoordinator::apply(const ShootingPlaybackToken& token, std::function<void()> onEnded) {
  // Taken from every token, even an equal one, so the end of the item reaches the latest render's
  // closure.
  onEnded_ = std::move(onEnded);
  const bool replaces =
      ShootingPlaybackControl::replacesItem(assetID_, path_, token.assetID, token.url.string()) || !hasItem_;
  if (!replaces) {
    // `appliedTokenPlaying_` is left alone here, so a play or pause that arrives during a drag
    // still counts as a change at the next apply after it.
    if (scrubbing_) return;
    // Measured against the last token, not `commandedPlaying_`: when the user pauses on the bar, a
    // render that repeats playing = true does not start the video again.
    if (const auto command = ShootingPlaybackControl::command(appliedTokenPlaying_, token.playing)) {
      appliedTokenPlaying_ = token.playing;
      perform(*command);
    }
    return;
  }
  replaceItem(token);
}

void ShootingPlayerCoordinator::replaceItem(const ShootingPlaybackToken& token) {
  releasePlayer();
  hasItem_ = true;
  ++itemsMade_;
  assetID_ = token.assetID;
  path_ = token.url.string();
  showsTransport_ = token.mediaType == ShootingMediaType::video;
  knownDuration_ = token.durationSeconds;
  ended_ = false;
  scrubbing_ = false;
  scrub_.reset();
  appliedTokenPlaying_ = token.playing;
  commandedPlaying_ = false;
  // All state is set before load, which may report a failure before it returns; clearing
  // `failure_` afterwards would lose that report and start a broken item.
  failure_.reset();
  if (transport_) {
    transport_->reset();
    transport_->setVisible(showsTransport_);
    if (knownDuration_) transport_->setDuration(*knownDuration_);
  }

  QPointer<ShootingPlayerCoordinator> self(this);
  ShootingPlayerMedia::Events events;
  events.duration = [self](double seconds) {
    if (!self || !std::isfinite(seconds) || seconds <= 0) return;
    self->knownDuration_ = seconds;
    if (self->transport_) self->transport_->setDuration(seconds);
  };
  events.ended = [self] {
    if (self) self->naturalEnd();
  };
  const std::string asset = token.assetID;
  events.failed = [self, asset](const std::string& message) {
    if (!self) return;
    self->failure_ = message;
    // Nothing plays, so the button offers play again rather than a pause that does nothing.
    self->commandedPlaying_ = false;
    if (self->transport_) self->transport_->setPlaying(false);
    log().error("PLAYBACK item failed", {logPublic("photo", asset), logPublic("reason", message)});
    if (self->onFailed) self->onFailed(message);
  };
  media_->load(token.url, std::move(events));
  if (ShootingPlaybackTransportPolicy::installsPeriodicObserver(token.mediaType)) clock_.start();
  // A file the engine refuses at once fails during load; nothing to start then.
  if (token.playing && !failure_) perform(ShootingPlaybackCommand::play);
}

void ShootingPlayerCoordinator::perform(ShootingPlaybackCommand command) {
  if (command == ShootingPlaybackCommand::pause) {
    commandedPlaying_ = false;
    media_->pause();
  } else {
    ended_ = false;
    commandedPlaying_ = true;
    media_->play();
  }
  if (transport_) transport_->setPlaying(command == ShootingPlaybackCommand::play);
}

void ShootingPlayerCoordinator::togglePlay() {
  if (!hasItem_) return;
  if (ended_ && ShootingPlaybackTransportPolicy::seekToZeroBeforeReplay) {
    // Play waits for the seek to complete, so the replay does not start from the end. `ended_`
    // stays set until perform clears it.
    QPointer<ShootingPlayerCoordinator> self(this);
    media_->seek(0, ShootingPlaybackScrub::finalToleranceSeconds, [self] {
      if (self) self->perform(ShootingPlaybackCommand::play);
    });
    return;
  }
  perform(commandedPlaying_ ? ShootingPlaybackCommand::pause : ShootingPlaybackCommand::play);
}

void ShootingPlayerCoordinator::naturalEnd() {
  if (ended_ || scrubbing_) return;
  ended_ = true;
  commandedPlaying_ = false;
  media_->pause();
  // The last clock tick can fall short of the end by up to 125 ms, so the bar is moved to the full
  // duration: a 10 s video last seen at 9.9 finishes on 10.
  if (knownDuration_) showPosition(*knownDuration_);
  if (transport_) transport_->setPlaying(false);
  if (onEnded_) onEnded_();
}

void ShootingPlayerCoordinator::showPosition(double seconds) {
  if (transport_) transport_->showPosition(seconds);
}

void ShootingPlayerCoordinator::clockTick() {
  if (scrubbing_ || !hasItem_) return;
  const double seconds = media_->currentSeconds();
  if (!std::isfinite(seconds)) return;
  showPosition(seconds);
}

void ShootingPlayerCoordinator::beginScrub(double seconds) {
  if (!hasItem_) return;
  // Read before the flags below are cleared; endScrub resumes only what was playing when the drag
  // began.
  const bool wasPlaying = commandedPlaying_ && !ended_;
  // Paused directly rather than through perform, so the button keeps its pause icon during the
  // drag instead of flickering.
  if (commandedPlaying_) media_->pause();
  scrubbing_ = true;
  ended_ = false;
  commandedPlaying_ = false;
  auto began = ShootingPlaybackScrub::begin(wasPlaying, seconds, now_());
  scrub_ = began.scrub;
  // The first scrub runs as generation 1, its end makes 2 and the next scrub is 3, so a seek left
  // over from 1 no longer matches.
  ++scrubGeneration_;
  looseSeek(began.seekSeconds, scrubGeneration_);
}

void ShootingPlayerCoordinator::dragScrub(double seconds) {
  if (!scrubbing_ || !scrub_) return;
  // No target means no seek for now; looseSeekCompleted asks again when the running seek is done
  // and carries the drag on from there.
  if (const auto target = scrub_->drag(seconds, now_())) looseSeek(*target, scrubGeneration_);
}

void ShootingPlayerCoordinator::looseSeek(double target, std::int64_t generation) {
  QPointer<ShootingPlayerCoordinator> self(this);
  media_->seek(std::max(target, 0.0), ShootingPlaybackScrub::dragToleranceSeconds, [self, generation] {
    if (self) self->looseSeekCompleted(generation);
  });
}

void ShootingPlayerCoordinator::looseSeekCompleted(std::int64_t generation) {
  if (generation != scrubGeneration_ || !scrubbing_ || !scrub_) return;
  if (const auto target = scrub_->completeSeek(now_())) looseSeek(*target, generation);
}

void ShootingPlayerCoordinator::endScrub(double seconds) {
  const bool wasPlaying = scrub_ && scrub_->wasPlaying;
  scrub_.reset();
  scrubbing_ = false;
  // Ends the chain of loose seeks and marks the exact one. A seek's completion also runs when a
  // newer seek replaces it, so without this check a new drag would set the video playing under the
  // user's hand.
  const std::int64_t generation = ++scrubGeneration_;
  showPosition(seconds);
  QPointer<ShootingPlayerCoordinator> self(this);
  auto resume = [self, generation, wasPlaying] {
    if (self && self->scrubGeneration_ == generation && wasPlaying)
      self->perform(ShootingPlaybackCommand::play);
  };
  if (!hasItem_) {
    resume();
    return;
  }
  media_->seek(std::max(seconds, 0.0), ShootingPlaybackScrub::finalToleranceSeconds, resume);
}

// Forgets the item's identity and the last token's `playing`, so the next apply loads anew even
// for the same file. A repeated call finds `hasItem_` false and leaves the engine alone. The
// generation and item counts run on.
void ShootingPlayerCoordinator::releasePlayer() {
  clock_.stop();
  scrub_.reset();
  scrubbing_ = false;
  commandedPlaying_ = false;
  ended_ = false;
  appliedTokenPlaying_.reset();
  if (hasItem_) media_->clear();
  hasItem_ = false;
  assetID_.reset();
  path_.reset();
  failure_.reset();
}

}  // namespace kelmora
