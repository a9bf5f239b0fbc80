#pragma once
// The conversion preview: one window for the whole process that steps through the listed images, large
// on black, with the file name, position and pixel size above. Its controller builds the queue when it
// opens, decodes one image at a time off the main queue and drops results that arrive too late.
// Main thread.

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Conversion/ImageConvertBatchController.hpp"
#include "Mac/Conversion/ImageConvertShootingPhotos.hpp"

class QLabel;
class QPushButton;

namespace kelmora {

class ImageConvertPreviewWindow;

class ImageConvertPreviewController {
 public:
  static ImageConvertPreviewController& shared();

  struct ItemRef {
    std::string id;
    std::string filename;
    ImageBitmapRef thumbnail;
    std::optional<std::filesystem::path> localURL;
    std::optional<std::string> shootingPhotoID;
  };

  // Opens (or brings forward) the window on the listed items: the selected ones when several are
  // selected, else the whole list, starting as the selection or `preferredID` says. Nothing for an empty
  // queue.
  void open(const std::vector<ImageConvertBatchController::ListedItem>& listItems,
            const std::set<std::string>& selection, const std::optional<std::string>& preferredID,
            std::shared_ptr<ImageConvertShootingPhotos> shootingService);
  // Moves by `delta` within the queue (no wrap-around) and shows that item.
  void step(int delta);
  // Cancels the decode, releases the images and closes the window.
  void close();

  bool isWindowOpen() const;
  const std::vector<ItemRef>& queue() const { return queue_; }
  std::int64_t index() const { return index_; }
  bool isLoading() const { return loading_; }
  bool loadFailed() const { return failed_; }
  const ImageBitmapRef& displayImage() const { return image_; }
  const ImageBitmapRef& placeholder() const { return placeholder_; }
  QString positionLabel() const;
  QString dimensionsLabel() const;
  ImageConvertPreviewWindow* window() const { return window_.get(); }
  // The screen's longest side in device pixels (3840 without a screen).
  static std::int64_t previewMaxPixel();

 private:
  void presentCurrent();
  void startLoad(const ItemRef& item);
  void cancelLoad();
  void changed();

  std::vector<ItemRef> queue_;
  std::int64_t index_ = 0;
  std::uint64_t generation_ = 0;
  bool loading_ = false;
  bool failed_ = false;
  ImageBitmapRef image_;
  ImageBitmapRef placeholder_;
  std::shared_ptr<std::atomic<bool>> cancelFlag_;
  std::weak_ptr<ImageConvertShootingPhotos> shootingService_;
  std::unique_ptr<ImageConvertPreviewWindow> window_;
};

class ImageConvertPreviewWindow : public QWidget {
 public:
  explicit ImageConvertPreviewWindow(ImageConvertPreviewController& controller);
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  ImageConvertPreviewController& controller_;
  QLabel* filename_;
  QLabel* position_;
  QLabel* dimensions_;
  QLabel* loading_;
};

}  // namespace kelmora
