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

// What a test may change in the Qt engine to make and watch a stall.
struct ShootingPlayerQtMediaSeams {
  // The stall watch's clock, in seconds (monotonic); the steady clock when empty.
  std::function<double()> now;
  // Asked for each frame the engine hands over; false drops it, as an engine that stalled hands over
  // none. Every frame passes when empty.
  std::function<bool()> passesFrame;
  // Told each time a stalled item was given a new engine.
  std::function<void()> restarted;
};

// The engine over Qt Multimedia (QMediaPlayer with its FFmpeg backend, frames through a QVideoSink)
// painting into `surface`, which must outlive it.
//
// Qt's engine now and then stops handing over frames while it reports playing. An item that shows no
// new frame for two seconds longer than its file holds any one picture (the sample table's longest
// gap, read off the main thread at load) while it should play gets a new engine at the place it stood.
// Until that gap is known, and for a file whose frame times cannot be read, no wait counts as a stall.
std::unique_ptr<ShootingPlayerMedia> makeShootingPlayerQtMedia(ShootingVideoSurface* surface,
                                                               ShootingPlayerQtMediaSeams seams = {});

}  // namespace kelmora
