#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QAbstractButton>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Mac/WorkspaceContract/Views/ShootingLiveViewParts.hpp"
#include "Shared/Workspace/ShootingPlaybackToken.hpp"

namespace kelmora {

class ShootingPlayerCoordinator;
class ShootingPlayerMedia;
class ShootingVideoSurface;
class ShootingVideoTransportBar;

// The playback layer over the viewer's still: the round button of a Live Photo, the transport of a
// video before it plays, and, once playback is asked for, the player (frames under their own transport
// bar for a video, the motion over the still for a Live Photo). Laid over the viewer at its size; it
// paints nothing and takes no mouse events where it shows none of these.
//
// Keeps the workspace's playback token: made by `beginPlayback` (the Live Photo button, the idle
// transport's play button, togglePlayback), dropped when another photo is shown or none. While a token
// exists the model knows that playback holds the viewer for its photo.
//
// Main thread only. The context must outlive the view. `now` (seconds, monotonic) is the clock of the
// scrub rules; `makeMedia` the media engine (Qt Multimedia unless a test gives its own).
class ShootingPlayerView : public ShootingPlayerPart {
 public:
  struct Options {
    std::function<double()> now;
    std::function<std::unique_ptr<ShootingPlayerMedia>(ShootingVideoSurface* surface)> makeMedia;
  };

  ShootingPlayerView(ShootingLiveViewContext& context, QWidget* parent, Options options = {});
  ~ShootingPlayerView() override;

  using QWidget::show;
  void show(const ShootingFilmstripItem* item) override;
  bool togglePlayback() override;

  // Starts playing the item's video or motion file; nothing for a still or without a playback file.
  void beginPlayback(const ShootingFilmstripItem& item);
  // Drops the token and tells the model that playback no longer holds the viewer.
  void stopPlayback();

  const std::optional<ShootingPlaybackToken>& playbackToken() const { return token_; }
  ShootingPlayerCoordinator& coordinator() const { return *coordinator_; }
  ShootingVideoSurface* surface() const { return surface_; }
  ShootingVideoTransportBar* transport() const { return transport_; }
  ShootingVideoTransportBar* idleTransport() const { return idleTransport_; }
  QAbstractButton* livePhotoButton() const { return livePhotoButton_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void layOut();
  void updateMask();
  void livePhotoPressed();
  void ended();

  ShootingLiveViewContext& context_;
  std::optional<ShootingFilmstripItem> item_;
  std::optional<ShootingPlaybackToken> token_;
  ShootingVideoSurface* surface_;
  ShootingVideoTransportBar* transport_;
  ShootingVideoTransportBar* idleTransport_;
  QAbstractButton* livePhotoButton_;
  std::unique_ptr<ShootingPlayerCoordinator> coordinator_;
};

// The workspace's player part (the registry's `player`).
ShootingPlayerPart* makeShootingPlayerPart(ShootingLiveViewContext& context, QWidget* parent);

}  // namespace kelmora
