#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>
#include <limits>
#include <optional>

#include "Mac/Workspace/Views/ShootingPlayerMedia.hpp"
#include "Mac/Workspace/Views/ShootingVideoSurface.hpp"

namespace kelmora {
namespace {

// Qt Multimedia reports no seek completion, and while paused it does not always decode a frame at the
// new position; a seek that has shown no frame by then counts as done where it stands.
constexpr int kSeekFrameWaitMs = 400;
// A frame without an end time is taken to last this long when matching it against a seek's target.
constexpr double kAssumedFrameSeconds = 0.05;

class ShootingPlayerQtMedia final : public ShootingPlayerMedia {
 public:
  explicit ShootingPlayerQtMedia(ShootingVideoSurface* surface) : surface_(surface) {
    seekWait_.setSingleShot(true);
    seekWait_.setInterval(kSeekFrameWaitMs);
    QObject::connect(&seekWait_, &QTimer::timeout, [this] { completeSeek(); });
  }
  ~ShootingPlayerQtMedia() override { clear(); }

  void load(const std::filesystem::path& file, Events events) override {
    clear();
    events_ = std::move(events);
    player_ = new QMediaPlayer;
    sink_ = new QVideoSink;
    player_->setLoops(1);  // stops at the end of the item
    player_->setVideoSink(sink_);
    QObject::connect(sink_, &QVideoSink::videoFrameChanged, sink_,
                     [this](const QVideoFrame& frame) { frameArrived(frame); });
    QObject::connect(player_, &QMediaPlayer::durationChanged, player_, [this](qint64 ms) {
      if (ms > 0 && events_.duration) events_.duration(static_cast<double>(ms) / 1000.0);
    });
    QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, player_,
                     [this](QMediaPlayer::MediaStatus status) {
                       if (status == QMediaPlayer::EndOfMedia && events_.ended) {
                         events_.ended();
                       } else if (status == QMediaPlayer::InvalidMedia) {
                         fail(player_ ? player_->errorString() : QString());
                       }
                     });
    QObject::connect(player_, &QMediaPlayer::errorOccurred, player_,
                     [this](QMediaPlayer::Error, const QString& message) { fail(message); });
    player_->setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  }

  void clear() override {
    seekWait_.stop();
    pending_.reset();
    failed_ = false;
    events_ = {};
    // Deleted later: this may run inside one of the player's own signals.
    if (player_) {
      QObject::disconnect(player_, nullptr, nullptr, nullptr);
      player_->stop();
      player_->setVideoSink(nullptr);
      player_->deleteLater();
      player_ = nullptr;
    }
    if (sink_) {
      QObject::disconnect(sink_, nullptr, nullptr, nullptr);
      sink_->deleteLater();
      sink_ = nullptr;
    }
    if (surface_) surface_->clear();
  }

  void play() override {
    if (player_) player_->play();
  }

  void pause() override {
    // Pausing a player that already stopped at its end makes Qt re-enter the end of the item.
    if (player_ && player_->playbackState() == QMediaPlayer::PlayingState) player_->pause();
  }

  double currentSeconds() const override {
    if (!player_) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(player_->position()) / 1000.0;
  }

  void seek(double seconds, double tolerance, std::function<void()> completion) override {
    if (!player_) {
      if (completion) completion();
      return;
    }
    // The replaced seek still completes, after this call returns, as the player does not ask whether it
    // finished.
    if (pending_ && pending_->completion) QTimer::singleShot(0, player_, std::move(pending_->completion));
    pending_ = Pending{std::max(seconds, 0.0), std::max(tolerance, 0.0), std::move(completion)};
    seekWait_.start();
    player_->setPosition(static_cast<qint64>(std::llround(pending_->target * 1000.0)));
  }

 private:
  struct Pending {
    double target = 0;
    double tolerance = 0;
    std::function<void()> completion;
  };

  void frameArrived(const QVideoFrame& frame) {
    if (!frame.isValid()) return;
    if (surface_) surface_->setFrame(frame.toImage());
    if (!pending_ || frame.startTime() < 0) return;
    const double start = static_cast<double>(frame.startTime()) / 1e6;
    const double length = frame.endTime() > frame.startTime()
                              ? static_cast<double>(frame.endTime() - frame.startTime()) / 1e6
                              : kAssumedFrameSeconds;
    // A frame "at" the target covers it, give or take the tolerance.
    if (start <= pending_->target + pending_->tolerance + 1e-3 &&
        start + length >= pending_->target - pending_->tolerance - 1e-3) {
      completeSeek();
    }
  }

  void completeSeek() {
    seekWait_.stop();
    if (!pending_) return;
    auto completion = std::move(pending_->completion);
    pending_.reset();
    if (completion) completion();
  }

  void fail(const QString& message) {
    if (failed_) return;
    failed_ = true;
    const QString text = message.isEmpty() ? QStringLiteral("unreadable media") : message;
    if (events_.failed) events_.failed(text.toStdString());
  }

  QPointer<ShootingVideoSurface> surface_;
  QMediaPlayer* player_ = nullptr;
  QVideoSink* sink_ = nullptr;
  Events events_;
  std::optional<Pending> pending_;
  QTimer seekWait_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<ShootingPlayerMedia> makeShootingPlayerQtMedia(ShootingVideoSurface* surface) {
  return std::make_unique<ShootingPlayerQtMedia>(surface);
}

}  // namespace kelmora
