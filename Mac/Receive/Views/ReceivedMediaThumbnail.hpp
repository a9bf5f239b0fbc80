#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <QImage>
#include <QPointF>
#include <QWidget>

#include "Mac/ImagePipeline/MediaThumbnailLoader.hpp"
#include "Shared/Link/MediaTransferPayloads.hpp"

class QPainter;

namespace kelmora {

// The square thumbnail of a received file at `points` (28 in the rows): the kind's placeholder symbol
// until the loader answers, then the image filling the square; a video or Live Photo keeps its badge
// over either. A load runs while the widget is on screen: it starts when shown (placeholder first),
// and a hide cancels it, so a row scrolled away neither shows nor caches a late result. Nothing is read
// from the disk on the main thread. Hidden from accessibility: the row describes the file. Main thread.
class ReceivedMediaThumbnail : public QWidget {
 public:
  ReceivedMediaThumbnail(std::string path, MediaKind kind, int points, QWidget* parent = nullptr);
  // The loader the thumbnail asks; the process's shared one unless a test gives its own.
  ReceivedMediaThumbnail(std::string path, MediaKind kind, int points, MediaThumbnailLoader& loader,
                         QWidget* parent = nullptr);
  ~ReceivedMediaThumbnail() override;

  bool hasImage() const { return !image_.isNull(); }
  // The symbol names drawn for `kind`: the placeholder, and the badge ("" when it has none).
  static std::string_view placeholderSymbol(MediaKind kind);
  static std::string_view badgeSymbol(MediaKind kind);
  // A copy of what the loader answered.
  static QImage toImage(const ImageBitmap& bitmap);
  // Draws the square of `points` with its top left at `origin`: `image` filling it, or the kind's
  // placeholder while it is null; the badge and the edge over either, in shades of `text`.
  static void paint(QPainter& painter, QPointF origin, int points, MediaKind kind, const QImage& image,
                    const QColor& text);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void startLoad();
  void cancelLoad();

  std::string path_;
  MediaKind kind_;
  int points_;
  MediaThumbnailLoader& loader_;
  QImage image_;
  std::shared_ptr<MediaThumbnailLoader::Ticket> ticket_;
};

}  // namespace kelmora
