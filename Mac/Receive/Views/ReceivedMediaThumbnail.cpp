#include "Mac/Receive/Views/ReceivedMediaThumbnail.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <sys/stat.h>

#include <cmath>

#include "Mac/ImagePipeline/MediaThumbnailCache.hpp"
#include "Mac/ImagePipeline/MediaThumbnailGenerator.hpp"
#include "Platform/Media/VideoFrameReader.hpp"

namespace kelmora {

namespace {

MediaThumbnailGenerator::Options generatorOptions() {
  MediaThumbnailGenerator::Options options;
  const std::uint64_t limit = options.maxSourcePixels;
  // A received video shows its first frame, as the filmstrip does.
  options.posterFrame = [limit](const std::filesystem::path& path,
                                std::int32_t pixelSize) -> std::optional<ImageBitmapRef> {
    auto frame = VideoFrameReader::posterFrame(path, pixelSize, limit);
    if (!frame) return std::nullopt;
    return std::move(*frame);
  };
  return options;
}

MediaThumbnailGenerator& generator() {
  static MediaThumbnailGenerator shared(generatorOptions());
  return shared;
}

MediaThumbnailCache& cache() {
  static MediaThumbnailCache shared;
  return shared;
}

QImage toQImage(const ImageBitmap& bitmap) {
  QImage view(bitmap.pixels().data(), bitmap.width(), bitmap.height(),
              static_cast<qsizetype>(bitmap.stride()), QImage::Format_ARGB32_Premultiplied);
  return view.copy();
}

}  // namespace

struct ReceivedMediaThumbnail::Request {
  std::shared_ptr<MediaThumbnailGenerator::Ticket> ticket;
};

ReceivedMediaThumbnail::ReceivedMediaThumbnail(const std::string& path, MediaKind kind, int points,
                                               QWidget* parent)
    : QWidget(parent), kind_(kind) {
  setFixedSize(points, points);
  setObjectName("receivedMediaThumbnail");
  if (path.empty() || kind == MediaKind::other) return;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  const double scale = devicePixelRatioF();
  const double modified = static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
  const std::string key =
      MediaThumbnailCache::cacheKey(path, modified, static_cast<std::uint64_t>(info.st_size), points, scale);
  if (auto hit = cache().find(key)) {
    image_ = toQImage(**hit);
    return;
  }
  const auto pixels = static_cast<std::int32_t>(std::max(1.0, std::trunc(points * scale)));
  const std::int64_t cost = MediaThumbnailCache::cost(points, scale);
  request_ = std::make_shared<Request>();
  QPointer<ReceivedMediaThumbnail> self(this);
  request_->ticket = generator().generate(path, pixels, kind == MediaKind::video,
                                          [self, key, cost](std::optional<ImageBitmapRef> image) {
                                            if (!image) return;
                                            cache().insert(key, *image, cost);
                                            if (!self) return;
                                            self->image_ = toQImage(**image);
                                            self->update();
                                          });
}

ReceivedMediaThumbnail::~ReceivedMediaThumbnail() {
  if (request_ && request_->ticket) request_->ticket->cancel();
}

void ReceivedMediaThumbnail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 5, 5);
  if (!image_.isNull()) {
    painter.setClipPath(clip);
    // Fill the square, cutting the longer side.
    QSizeF scaled = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    painter.drawImage(target, image_);
    painter.setClipping(false);
  } else {
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlphaF(kind_ == MediaKind::other ? 0.08 : 0.16);
    painter.fillPath(clip, fill);
  }
  const char* label = nullptr;
  if (image_.isNull()) {
    label = kind_ == MediaKind::video       ? "MOV"
            : kind_ == MediaKind::livePhoto ? "LIVE"
            : kind_ == MediaKind::photo     ? "IMG"
                                            : "FILE";
  } else if (kind_ == MediaKind::livePhoto || kind_ == MediaKind::video) {
    label = kind_ == MediaKind::video ? "\u25b6" : "LIVE";
  }
  if (label == nullptr) return;
  QFont small = font();
  small.setPointSizeF(std::max(5.5, small.pointSizeF() * 0.55));
  small.setWeight(QFont::DemiBold);
  painter.setFont(small);
  if (image_.isNull()) {
    painter.setPen(palette().color(QPalette::Highlight));
    painter.drawText(rect(), Qt::AlignCenter, QString::fromUtf8(label));
  } else {
    // A badge in the lower corner over the image.
    QRectF badge(1, height() - 10, width() - 2, 9);
    painter.fillRect(badge, QColor(0, 0, 0, 110));
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, QString::fromUtf8(label));
  }
}

}  // namespace kelmora
