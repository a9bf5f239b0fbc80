#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>

#include "Mac/Workspace/Views/ShootingPlayerMedia.hpp"
#include "Mac/Workspace/Views/ShootingVideoSurface.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Media/VideoFrameConverter.hpp"
#include "Platform/Media/VideoFrameReader.hpp"

namespace kelmora {
namespace {

// Qt Multimedia reports no seek completion, and while paused it does not always decode a frame at the
// new position; a seek that has shown no frame by then counts as done where it stands.
constexpr int kSeekFrameWaitMs = 400;
// A frame without an end time is taken to last this long when matching it against a seek's target.
constexpr double kAssumedFrameSeconds = 0.05;
// Qt's FFmpeg engine now and then stops handing over frames while it reports playing: at the start of an
// item, or when an ended item plays again. A video that shows no new frame for this much longer than
// its file holds any one picture, while it should play, is given a new engine at the place it stood, at
// most this many times an item. A time-lapse or a screen recording holds a picture for seconds: the
// file's own gap is what tells its wait from a stall.
constexpr double kStallSecondsBeyondLongestFrame = 2.0;
constexpr int kStallRestarts = 3;
// How often the wait is looked at while the item should play.
constexpr int kStallCheckMs = 250;

double stallClockSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::optional<VideoPixelLayout> layoutOf(QVideoFrameFormat::PixelFormat format) {
  switch (format) {
    case QVideoFrameFormat::Format_YUV420P:
      return VideoPixelLayout::yuv420p;
    case QVideoFrameFormat::Format_YV12:
      return VideoPixelLayout::yv12;
    case QVideoFrameFormat::Format_YUV422P:
      return VideoPixelLayout::yuv422p;
    case QVideoFrameFormat::Format_YUV420P10:
      return VideoPixelLayout::yuv420p10;
    case QVideoFrameFormat::Format_NV12:
      return VideoPixelLayout::nv12;
    case QVideoFrameFormat::Format_NV21:
      return VideoPixelLayout::nv21;
    case QVideoFrameFormat::Format_P010:
      return VideoPixelLayout::p010;
    case QVideoFrameFormat::Format_P016:
      return VideoPixelLayout::p016;
    case QVideoFrameFormat::Format_YUYV:
      return VideoPixelLayout::yuyv;
    case QVideoFrameFormat::Format_UYVY:
      return VideoPixelLayout::uyvy;
    case QVideoFrameFormat::Format_Y8:
      return VideoPixelLayout::gray8;
    case QVideoFrameFormat::Format_Y16:
      return VideoPixelLayout::gray16;
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_BGRX8888:
      return VideoPixelLayout::bgra;
    case QVideoFrameFormat::Format_RGBA8888:
    case QVideoFrameFormat::Format_RGBX8888:
      return VideoPixelLayout::rgba;
    case QVideoFrameFormat::Format_ARGB8888:
    case QVideoFrameFormat::Format_XRGB8888:
      return VideoPixelLayout::argb;
    case QVideoFrameFormat::Format_ABGR8888:
    case QVideoFrameFormat::Format_XBGR8888:
      return VideoPixelLayout::abgr;
    default:
      return std::nullopt;
  }
}

VideoMatrix matrixOf(QVideoFrameFormat::ColorSpace space) {
  switch (space) {
    case QVideoFrameFormat::ColorSpace_BT601:
      return VideoMatrix::bt601;
    case QVideoFrameFormat::ColorSpace_BT709:
      return VideoMatrix::bt709;
    case QVideoFrameFormat::ColorSpace_BT2020:
      return VideoMatrix::bt2020;
    default:
      return VideoMatrix::unspecified;
  }
}

VideoRange rangeOf(QVideoFrameFormat::ColorRange range) {
  switch (range) {
    case QVideoFrameFormat::ColorRange_Video:
      return VideoRange::limited;
    case QVideoFrameFormat::ColorRange_Full:
      return VideoRange::full;
    default:
      return VideoRange::unspecified;
  }
}

class ShootingPlayerQtMedia final : public ShootingPlayerMedia {
 public:
  ShootingPlayerQtMedia(ShootingVideoSurface* surface, ShootingPlayerQtMediaSeams seams)
      : surface_(surface), seams_(std::move(seams)) {
    if (!seams_.now) seams_.now = stallClockSeconds;
    seekWait_.setSingleShot(true);
    seekWait_.setInterval(kSeekFrameWaitMs);
    QObject::connect(&seekWait_, &QTimer::timeout, [this] { completeSeek(); });
    stallWatch_.setInterval(kStallCheckMs);
    QObject::connect(&stallWatch_, &QTimer::timeout, [this] { checkStall(); });
  }
  ~ShootingPlayerQtMedia() override { clear(); }

  void load(const std::filesystem::path& file, Events events) override {
    loadItem(file, std::move(events), {});
  }

  void clear() override {
    seekWait_.stop();
    stallWatch_.stop();
    pending_.reset();
    failed_ = false;
    playing_ = false;
    restarts_ = 0;
    longestFrameGap_.reset();
    timingRead_.reset();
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
    if (!player_) return;
    playing_ = true;
    lastProgress_ = seams_.now();
    stallWatch_.start();
    player_->play();
  }

  void pause() override {
    playing_ = false;
    stallWatch_.stop();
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

  // `longestFrameGap`: the file's, when a stalled item is loaded again; read anew otherwise.
  void loadItem(const std::filesystem::path& file, Events events, std::optional<double> longestFrameGap) {
    clear();
    file_ = file;
    longestFrameGap_ = longestFrameGap;
    if (!longestFrameGap_) readFrameTiming(file);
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
                       if (status == QMediaPlayer::EndOfMedia) {
                         playing_ = false;
                         stallWatch_.stop();
                         if (events_.ended) events_.ended();
                       } else if (status == QMediaPlayer::InvalidMedia) {
                         fail(player_ ? player_->errorString() : QString());
                       }
                     });
    QObject::connect(player_, &QMediaPlayer::errorOccurred, player_,
                     [this](QMediaPlayer::Error, const QString& message) { fail(message); });
    player_->setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  }

  // The file's frame times, from its header, read off the main thread: a slow disk never holds up the
  // window. The answer is dropped when another item (or none) came in the meantime.
  void readFrameTiming(const std::filesystem::path& file) {
    auto read = std::make_shared<char>();
    timingRead_ = read;
    DispatchQueue::global().async([this, file, weakRead = std::weak_ptr<char>(read)] {
      const auto gap = VideoFrameReader::longestFrameGap(file);
      DispatchQueue::main().async([this, weakRead, gap] {
        // Main thread: the engine is gone, or has another item, exactly when the read is.
        if (weakRead.expired()) return;
        timingRead_.reset();
        if (gap) longestFrameGap_ = *gap;
      });
    });
  }

  void frameArrived(const QVideoFrame& frame) {
    if (!frame.isValid()) return;
    if (seams_.passesFrame && !seams_.passesFrame()) return;
    lastProgress_ = seams_.now();
    if (surface_) surface_->setFrame(imageOf(frame));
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

  // The frame in the colours our poster frames have: Qt's own toImage() ignores the matrix and range
  // the frame declares. Layouts the converter does not take still show, through Qt.
  QImage imageOf(const QVideoFrame& shown) {
    QVideoFrame frame(shown);
    const auto layout = layoutOf(frame.pixelFormat());
    if (!layout || !frame.map(QVideoFrame::ReadOnly)) return shown.toImage();
    VideoFramePlanes planes;
    planes.layout = *layout;
    planes.width = frame.width();
    planes.height = frame.height();
    for (int plane = 0; plane < std::min(frame.planeCount(), 4); ++plane) {
      planes.data[static_cast<std::size_t>(plane)] = frame.bits(plane);
      planes.stride[static_cast<std::size_t>(plane)] = frame.bytesPerLine(plane);
    }
    const QVideoFrameFormat format = frame.surfaceFormat();
    planes.matrix = matrixOf(format.colorSpace());
    planes.range = rangeOf(format.colorRange());
    QImage image(frame.width(), frame.height(), QImage::Format_RGB32);
    const bool converted =
        !image.isNull() && converter_.convert(planes, {image.bits(), static_cast<int>(image.bytesPerLine()),
                                                       image.width(), image.height()});
    frame.unmap();
    return converted ? image : shown.toImage();
  }

  void completeSeek() {
    seekWait_.stop();
    if (!pending_) return;
    auto completion = std::move(pending_->completion);
    pending_.reset();
    if (completion) completion();
  }

  void checkStall() {
    if (!player_ || !playing_ || failed_ || !longestFrameGap_ || restarts_ >= kStallRestarts) return;
    // A seek under way is waited for: its frame, or its own bound, comes first.
    if (pending_) {
      lastProgress_ = seams_.now();
      return;
    }
    if (seams_.now() - lastProgress_ < *longestFrameGap_ + kStallSecondsBeyondLongestFrame) return;
    if (player_->hasVideo()) restartStalled();
  }

  // A new engine for the same file, at the place the stalled one stood (the start again when it stood at
  // the end, as an ended item playing again does), playing; the item's events stay as they were.
  void restartStalled() {
    const qint64 duration = player_->duration();
    qint64 at = player_->position();
    if (at < 0 || (duration > 0 && at >= duration - 100)) at = 0;
    const int restarts = restarts_ + 1;
    loadItem(file_, std::move(events_), longestFrameGap_);
    restarts_ = restarts;
    if (at > 0) player_->setPosition(at);
    play();
    if (seams_.restarted) seams_.restarted();
  }

  void fail(const QString& message) {
    if (failed_) return;
    failed_ = true;
    stallWatch_.stop();
    const QString text = message.isEmpty() ? QStringLiteral("unreadable media") : message;
    if (events_.failed) events_.failed(text.toStdString());
  }

  QPointer<ShootingVideoSurface> surface_;
  ShootingPlayerQtMediaSeams seams_;
  QMediaPlayer* player_ = nullptr;
  QVideoSink* sink_ = nullptr;
  Events events_;
  std::optional<Pending> pending_;
  QTimer seekWait_;
  // Runs while the item should play.
  QTimer stallWatch_;
  std::filesystem::path file_;
  bool playing_ = false;
  int restarts_ = 0;
  // When the item last showed a new frame, or was told to play (seams_.now).
  double lastProgress_ = 0;
  // The longest any one picture of the file stands, in seconds; unknown until read.
  std::optional<double> longestFrameGap_;
  // Alive while the file's frame times are being read for the current item.
  std::shared_ptr<char> timingRead_;
  VideoFrameConverter converter_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<ShootingPlayerMedia> makeShootingPlayerQtMedia(ShootingVideoSurface* surface,
                                                               ShootingPlayerQtMediaSeams seams) {
  return std::make_unique<ShootingPlayerQtMedia>(surface, std::move(seams));
}

}  // namespace kelmora
