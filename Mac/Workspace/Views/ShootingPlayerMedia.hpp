#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kelmora {

class ShootingVideoSurface;

// The media engine under the player: one item at a time, its frames painted into a surface. Seeks take
// a tolerance and report completion, which the player's scrubbing relies on. Main thread only; every
// callback runs on the main thread and never after `load` replaced the item or the engine is gone.
class ShootingPlayerMedia {
 public:
  struct Events {
    // The item's duration once known: positive and finite.
    std::function<void(double seconds)> duration;
    // The item played to its end.
    std::function<void()> ended;
    // The item cannot be played; `message` says why, in the engine's words.
    std::function<void(const std::string& message)> failed;
  };

  virtual ~ShootingPlayerMedia() = default;

  // Replaces the current item (if any) by the file's; paused at its start.
  virtual void load(const std::filesystem::path& file, Events events) = 0;
  // Drops the current item; the surface goes black.
  virtual void clear() = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  // Where the item stands; NaN without an item.
  virtual double currentSeconds() const = 0;
  // Goes to `seconds`; `completion` runs once the first frame within `tolerance` of the target is shown,
  // or when a newer seek replaces this one (it runs either way, as the player does not ask which).
  virtual void seek(double seconds, double tolerance, std::function<void()> completion) = 0;
};

// The engine over Qt Multimedia (QMediaPlayer with its FFmpeg backend, frames through a QVideoSink)
// painting into `surface`, which must outlive it.
std::unique_ptr<ShootingPlayerMedia> makeShootingPlayerQtMedia(ShootingVideoSurface* surface);

}  // namespace kelmora
