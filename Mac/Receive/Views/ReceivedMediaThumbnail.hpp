#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "Shared/Link/MediaTransferPayloads.hpp"

namespace kelmora {

class MediaThumbnailGenerator;

// The thumbnail of a received file at `points` (28 in the rows): the kind's placeholder until the
// generator answers, then the image, cut to a rounded square; a Live Photo keeps its badge. Images are
// kept in the process's MediaThumbnailCache by path, modification time, size and pixel size; a request
// still running when the widget goes is cancelled. Main thread.
class ReceivedMediaThumbnail : public QWidget {
 public:
  ReceivedMediaThumbnail(const std::string& path, MediaKind kind, int points, QWidget* parent = nullptr);
  ~ReceivedMediaThumbnail() override;

  bool hasImage() const { return !image_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Request;
  MediaKind kind_;
  QImage image_;
  std::shared_ptr<Request> request_;
};

}  // namespace kelmora
