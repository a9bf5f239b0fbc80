#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "Mac/Workspace/Views/ShootingPlaybackTransport.hpp"
#include "Shared/Workspace/ShootingPlaybackCommand.hpp"
#include "Shared/Workspace/ShootingPlaybackScrub.hpp"
#include "Shared/Workspace/ShootingPlaybackToken.hpp"

namespace kelmora {

class ShootingPlayerMedia;

// Keeps one media item in step with the workspace's playback token and the transport bar in step with
// the item. Stable across renders: an equal token does nothing, a token that differs only in `playing`
// plays or pauses the item it has, and only another asset or another file makes a new item.
//
// Scrubbing issues at most one loose seek at a time (ShootingPlaybackScrub) and ends with an exact one;
// completions of a scrub that ended or was replaced are dropped by the scrub generation. `now` is the
// clock of those rules, in seconds (injected so tests drive it). The clock of the time labels ticks
// 8 times a second, for videos only.
//
// Main thread only. Owns the media; the transport is the caller's and is held weakly.
class ShootingPlayerCoordinator : public QObject {
 public:
  ShootingPlayerCoordinator(std::unique_ptr<ShootingPlayerMedia> media, std::function<double()> now,
                            QObject* parent = nullptr);
  ~ShootingPlayerCoordinator() override;

  // Wires the bar's play button and timeline to this coordinator.
  void attachTransport(ShootingVideoTransportBar* transport);

  // Brings the item and the transport to `token`; `onEnded` runs when the item plays to its end.
  void apply(const ShootingPlaybackToken& token, std::function<void()> onEnded);
  void perform(ShootingPlaybackCommand command);
  // The transport's play button: pause ⇄ play; an ended item starts again from the beginning.
  void togglePlay();
  void beginScrub(double seconds);
  void dragScrub(double seconds);
  void endScrub(double seconds);
  // Tears the item down; the next token makes a new one.
  void releasePlayer();
  // The 8 Hz clock: the item's position to the transport.
  void clockTick();

  // Runs with a message when the current item cannot be played.
  std::function<void(const std::string& message)> onFailed;

  bool hasItem() const { return hasItem_; }
  const std::optional<std::string>& assetID() const { return assetID_; }
  bool showsTransport() const { return showsTransport_; }
  bool commandedPlaying() const { return commandedPlaying_; }
  bool ended() const { return ended_; }
  bool scrubbing() const { return scrubbing_; }
  std::optional<double> knownDuration() const { return knownDuration_; }
  const std::optional<std::string>& failure() const { return failure_; }
  // How many items were made so far.
  std::int64_t itemsMade() const { return itemsMade_; }

 private:
  void replaceItem(const ShootingPlaybackToken& token);
  void naturalEnd();
  void showPosition(double seconds);
  void looseSeek(double target, std::int64_t generation);
  void looseSeekCompleted(std::int64_t generation);

  std::unique_ptr<ShootingPlayerMedia> media_;
  std::function<double()> now_;
  std::function<void()> onEnded_;
  QPointer<ShootingVideoTransportBar> transport_;
  QTimer clock_;

  bool hasItem_ = false;
  std::optional<std::string> assetID_;
  std::optional<std::string> path_;
  bool showsTransport_ = false;
  bool commandedPlaying_ = false;
  std::optional<bool> appliedTokenPlaying_;
  bool ended_ = false;
  bool scrubbing_ = false;
  std::optional<ShootingPlaybackScrub> scrub_;
  std::int64_t scrubGeneration_ = 0;
  std::optional<double> knownDuration_;
  std::optional<std::string> failure_;
  std::int64_t itemsMade_ = 0;
};

}  // namespace kelmora
