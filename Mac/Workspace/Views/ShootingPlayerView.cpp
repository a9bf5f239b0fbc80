/*
 * Lays playback over the still in the viewer and derives what it shows from two pieces of state:
 * the shown item and the playback token. User actions and new items change those two, then call
 * refresh, which works out the visible controls, hands the token to the coordinator or releases
 * its player, and ends in updateMask. Presses on the round button, the idle transport or
 * togglePlayback create a token through beginPlayback when none belongs to the item. The end of
 * playback comes back from the coordinator through ended. Because the mask is built from child
 * visibility and geometry, it has to be recomputed after both.
 */
#include "Mac/Workspace/Views/ShootingPlayerView.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "Mac/Foundation/L.hpp"
#include "Mac/Library/KelmoraLibraryVolume.hpp"
#include "Mac/Viewer/ShootingWorkspaceViewer.hpp"
#include "Mac/Workspace/ImageCaptureBackgroundShootingService.hpp"
#include "Mac/Workspace/ShootingWorkspaceAssembly.hpp"
#include "Mac/Workspace/Views/ShootingPlaybackTransport.hpp"
#include "Mac/Workspace/Views/ShootingPlayerCoordinator.hpp"
#include "Mac/Workspace/Views/ShootingPlayerMedia.hpp"
#include "Mac/Workspace/Views/ShootingVideoSurface.hpp"
#include "Shared/Workspace/ShootingPlaybackRoute.hpp"

namespace kelmora {
namespace {

constexpr int kLivePhotoButtonSide = 44;
constexpr int kLivePhotoButtonBottom = 24;

// The Live Photo's round play/pause button: a white symbol on a black disc at 55 % opacity.
class ShootingLivePhotoButton final : public QAbstractButton {
 public:
  explicit ShootingLivePhotoButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kLivePhotoButtonSide, kLivePhotoButtonSide);
  }
  void setShowsPause(bool pause) {
    // The first call must get through even when it passes false, which is already the default,
    // because it is the one that gives the button its accessible name. After that an unchanged
    // state costs neither a text lookup nor a repaint.
    if (pause == showsPause_ && !accessibleName().isEmpty()) return;
    showsPause_ = pause;
    setAccessibleName(
        QString::fromStdString(L::text(pause ? "shooting.playback.pause" : "shooting.playback.play")));
    update();
  }
  bool showsPause() const { return showsPause_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, static_cast<int>(0.55 * 255)));
    painter.drawEllipse(rect());
    painter.setBrush(Qt::white);
    const QPointF c = QRectF(rect()).center();
    if (showsPause_) {
      // The bars span -7 to -2 and +2 to +7 around the centre, which leaves a gap of 4 between
      // them.
      painter.drawRoundedRect(QRectF(c.x() - 7, c.y() - 8, 5, 16), 1.5, 1.5);
      painter.drawRoundedRect(QRectF(c.x() + 2, c.y() - 8, 5, 16), 1.5, 1.5);
    } else {
      QPainterPath triangle;
      // The tip reaches 9 to the right but the base only 5 to the left. That puts the centroid at
      // (-5 - 5 + 9) / 3, about -0.3, so the triangle looks centred on the disc.
      triangle.moveTo(c.x() - 5, c.y() - 9);
      triangle.lineTo(c.x() + 9, c.y());
      triangle.lineTo(c.x() - 5, c.y() + 9);
      triangle.closeSubpath();
      painter.drawPath(triangle);
    }
  }

 private:
  bool showsPause_ = false;
};

// The steady clock never runs backwards, so a change of the system time cannot disturb intervals
// measured with it. Its values mean something only as differences.
double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ShootingPlayerView::ShootingPlayerView(ShootingLiveViewContext& context, QWidget* parent, Options options)
    : ShootingPlayerPart(parent),
      context_(context),
      surface_(new ShootingVideoSurface(this)),
      transport_(new ShootingVideoTransportBar(this)),
      idleTransport_(new ShootingVideoTransportBar(this)),
      livePhotoButton_(new ShootingLivePhotoButton(this)) {
  // Both defaults must be in place before the coordinator is built, since it takes the clock and
  // the media made for the surface. The surface itself already exists from the initialiser list.
  if (!options.now) options.now = steadySeconds;
  if (!options.makeMedia) {
    options.makeMedia = [](ShootingVideoSurface* surface) { return makeShootingPlayerQtMedia(surface); };
  }
  coordinator_ =
      std::make_unique<ShootingPlayerCoordinator>(options.makeMedia(surface_), std::move(options.now));
  coordinator_->attachTransport(transport_);
  coordinator_->onFailed = [this](const std::string& message) {
    surface_->setFailure(QString::fromStdString(L::format("shooting.playback.failed", {message})));
  };
  // The idle bar is not attached to the coordinator. Its play button just starts playback, and
  // refresh then decides which of the two bars is shown.
  idleTransport_->onPlayPause = [this] {
    if (item_) beginPlayback(*item_);
  };
  QObject::connect(livePhotoButton_, &QAbstractButton::clicked, this, [this] { livePhotoPressed(); });
  surface_->hide();
  transport_->hide();
  idleTransport_->hide();
  livePhotoButton_->hide();
  livePhotoButton_->raise();
  layOut();
  updateMask();
}

ShootingPlayerView::~ShootingPlayerView() {
  // The item goes before the widgets it paints into.
  coordinator_.reset();
}

void ShootingPlayerView::show(const ShootingFilmstripItem* item) {
  // Playback stops while item_ is still the old photo, before it is replaced. The same ID shown
  // again, for example once its thumbnail is ready, keeps the token and only updates the item's
  // data.
  if (!item || !item_ || item_->id != item->id) stopPlayback();
  if (item) {
    item_ = *item;
  } else {
    item_.reset();
  }
  refresh();
}

bool ShootingPlayerView::togglePlayback() {
  if (!item_) return false;
  if (token_ && token_->assetID == item_->id) {
    // A video the coordinator has loaded is toggled there directly. Otherwise the wanted state is
    // flipped in the token, and refresh passes it on.
    if (token_->mediaType == ShootingMediaType::video && coordinator_->hasItem()) {
      coordinator_->togglePlay();
    } else {
      token_->playing = !token_->playing;
      refresh();
    }
    return true;
  }
  beginPlayback(*item_);
  // beginPlayback returns nothing, so the token tells whether it started. Coming from no token, a
  // still or a photo without a playback file gives false.
  return token_.has_value();
}

// Each check returns before token_ is touched, so a request that cannot be met leaves the present
// state as it was.
void ShootingPlayerView::beginPlayback(const ShootingFilmstripItem& item) {
  if (item.mediaType != ShootingMediaType::livePhoto && item.mediaType != ShootingMediaType::video) return;
  ShootingWorkspaceAssembly* workspace = context_.workspace();
  if (!workspace || !workspace->viewer()) return;
  const auto file = workspace->viewer()->playbackResource(item.id);
  // A motion file the record names but the disk lost plays nothing, like one never paired.
  std::error_code error;
  // The error_code overload does not throw. A path that cannot be examined counts as no regular
  // file and ends here too.
  if (!file || !std::filesystem::is_regular_file(*file, error)) return;
  ShootingPlaybackToken token;
  token.assetID = item.id;
  token.url = *file;
  token.mediaType = item.mediaType;
  token.storage =
      ShootingPlaybackStorage::label(KelmoraLibraryVolume::knownKind(workspace->model()->libraryRoot()));
  token.playing = true;
  token.durationSeconds = item.durationSeconds;
  token_ = std::move(token);
  workspace->viewer()->notePlaybackOccupiesVideo(true, item.id);
  refresh();
}

void ShootingPlayerView::stopPlayback() {
  const bool had = token_.has_value();
  token_.reset();
  // The viewer is told even when there was no token, whereas the redraw below is needed only if
  // one was dropped.
  if (context_.workspace() && context_.workspace()->viewer()) context_.workspace()->viewer()->stopPlayback();
  if (had) refresh();
}

void ShootingPlayerView::livePhotoPressed() {
  if (!item_) return;
  if (token_ && token_->assetID == item_->id) {
    token_->playing = !token_->playing;
    refresh();
  } else {
    beginPlayback(*item_);
  }
}

void ShootingPlayerView::ended() {
  // Makes a repeated or late end report harmless. The token itself is kept, so a press on the Live
  // Photo button afterwards flips playing back to true without looking up the file again.
  if (!token_ || !token_->playing) return;
  token_->playing = false;
  refresh();
}

void ShootingPlayerView::refresh() {
  // A token counts only while it belongs to the shown item. The conditions below build on this
  // instead of testing token_ alone.
  const bool tokenShown = item_ && token_ && token_->assetID == item_->id;
  const auto chrome = item_ ? ShootingPlaybackRoute::chrome(item_->mediaType, true, item_->thumbReady,
                                                            tokenShown, tokenShown && !token_->url.empty())
                            : ShootingPlaybackChrome{};

  if (chrome.showsIdleVideoTransport) {
    idleTransport_->setDuration(item_->durationSeconds.value_or(0));
    idleTransport_->show();
  } else {
    idleTransport_->hide();
    idleTransport_->reset();
  }

  if (chrome.showsPlayerHost) {
    surface_->show();
    // This runs on every refresh that shows the player, also with an unchanged token, so apply
    // must cope with being given the same token again. Dereferencing the token relies on the
    // chrome asking for a player host only when a token is shown.
    coordinator_->apply(*token_, [this] { ended(); });
    transport_->setVisible(coordinator_->showsTransport());
  } else {
    // The player is released before the surface is cleared, so the clearing comes after the last
    // use of the surface by that player.
    coordinator_->releasePlayer();
    surface_->hide();
    surface_->clear();
    transport_->hide();
  }

  // The member has the base type because the button class is local to this source file. The cast
  // holds since the constructor creates exactly this class.
  auto* live = static_cast<ShootingLivePhotoButton*>(livePhotoButton_);
  live->setShowsPause(tokenShown && token_->playing);
  live->setVisible(chrome.showsLivePhotoButton);
  live->raise();
  // Has to come last, as it reads the visibility set above.
  updateMask();
}

void ShootingPlayerView::resizeEvent(QResizeEvent* event) {
  ShootingPlayerPart::resizeEvent(event);
  layOut();
  updateMask();
}

void ShootingPlayerView::layOut() {
  const int w = width();
  const int h = height();
  surface_->setGeometry(rect());
  // The bar sits at the bottom, inset on both sides. The width is held at 0 when the view is
  // narrower than the two insets together.
  const QRect bar(ShootingVideoTransportBar::inset,
                  h - ShootingVideoTransportBar::inset - ShootingVideoTransportBar::height,
                  std::max(w - 2 * ShootingVideoTransportBar::inset, 0), ShootingVideoTransportBar::height);
  if (transport_->geometry() != bar) transport_->setGeometry(bar);
  if (idleTransport_->geometry() != bar) idleTransport_->setGeometry(bar);
  // In a view of 800 by 600 the button lands at x = (800 - 44) / 2 = 378 and y = 600 - 24 - 44 =
  // 532.
  livePhotoButton_->move((w - kLivePhotoButtonSide) / 2, h - kLivePhotoButtonBottom - kLivePhotoButtonSide);
}

void ShootingPlayerView::updateMask() {
  // Where it shows no player, the viewer below stays visible and takes the mouse, except on the buttons.
  if (surface_->isVisibleTo(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    clearMask();
    return;
  }
  QRegion region;
  if (idleTransport_->isVisibleTo(this)) region += idleTransport_->geometry();
  // The elliptic region leaves the corners of the button's square to the viewer below, so a click
  // just outside the disc does not hit the button.
  if (livePhotoButton_->isVisibleTo(this)) region += QRegion(livePhotoButton_->geometry(), QRegion::Ellipse);
  setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
  if (region.isEmpty()) {
    // An empty mask would mean none at all; a single pixel outside the widget hides everything.
    setMask(QRegion(-1, -1, 1, 1));
  } else {
    setMask(region);
  }
}

ShootingPlayerPart* makeShootingPlayerPart(ShootingLiveViewContext& context, QWidget* parent) {
  return new ShootingPlayerView(context, parent);
}

}  // namespace kelmora
