#pragma once
// The conversion preview: one window for the whole process that steps through the listed images, large
// on black, with the file name, position and the pixel size the conversion will write above, on a dark
// plate that keeps them readable over any photo. Its controller builds the queue when it
// opens, decodes one image at a time off the main queue, never larger than the screen (a shooting photo
// too is rendered at that size, not at its full size), and drops results that arrive too late. The
// window keeps its frame in user defaults under "Kelmora.ImageConvertPreviewWindow". Main thread.

#include <QPixmap>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/Conversion/ImageConvertBatchController.hpp"
#include "Mac/Conversion/ImageConvertShootingPhotos.hpp"
#include "Shared/Conversion/ImageConvertExportAspect.hpp"
#include "Shared/Conversion/ImageConvertSettings.hpp"

class QLabel;
class QPushButton;
class QTimer;
class QVariantAnimation;

namespace kelmora {

class Defaults;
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
    // The upright (and cropped) size the conversion starts from; none when unknown.
    std::optional<ImageConvertExportAspect::PixelSize> sourceSize;
  };

  // Opens (or brings forward) the window on the listed items: the selected ones when several are
  // selected, else the whole list, starting as the selection or `preferredID` says. Nothing for an empty
  // queue. `thumbnails` gives each item's list thumbnail as the queue is taken (none without it).
  void open(const std::vector<ImageConvertBatchController::ListedItem>& listItems,
            const std::set<std::string>& selection, const std::optional<std::string>& preferredID,
            std::shared_ptr<ImageConvertShootingPhotos> shootingService,
            const std::function<ImageBitmapRef(const std::string&)>& thumbnails = {});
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
  // Where the window keeps its frame; the standard defaults unless set before the window is made.
  void setFrameDefaults(std::shared_ptr<Defaults> defaults) { frameDefaults_ = std::move(defaults); }
  // The conversion's settings now, whose size bounds the dimensions label follows; set by the workspace.
  void setSettingsSource(std::function<std::optional<ImageConvertSettings>()> settings) {
    settings_ = std::move(settings);
  }
  static constexpr std::string_view frameAutosaveName = "Kelmora.ImageConvertPreviewWindow";
  // The defaults key of the frame, in the form every window of the application uses.
  static std::string frameKey();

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
  std::shared_ptr<Defaults> frameDefaults_;
  std::function<std::optional<ImageConvertSettings>()> settings_;
  std::unique_ptr<ImageConvertPreviewWindow> window_;
};

class ImageConvertPreviewWindow : public QWidget {
 public:
  ImageConvertPreviewWindow(ImageConvertPreviewController& controller,
                            std::shared_ptr<Defaults> frameDefaults);
  ~ImageConvertPreviewWindow() override;
  void refresh();
  // The image as it was last painted: scaled once to the fitted size, reused by every paint until the
  // image or the window's size changes. Null before the first paint of an image.
  const QPixmap& paintedPixmap() const { return fitted_; }
  // True while a spinner turns (the waiting state, or the header's while loading).
  bool isAnimating() const;
  // Puts the window inside the available area of the screen it opens on (the active window's, else the
  // primary one): centred over the active window the first time, where the user left it later, and
  // never larger than that area.
  void placeInsideScreen();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  const QPixmap& fittedPixmap(const ImageBitmapRef& bitmap, QSize area);
  void saveFrame();
  bool waiting() const;

  ImageConvertPreviewController& controller_;
  std::shared_ptr<Defaults> frameDefaults_;
  QLabel* filename_;
  QLabel* position_;
  QLabel* dimensions_;
  QWidget* loading_;
  QTimer* spin_;
  QVariantAnimation* fade_;
  int spinAngle_ = 0;
  QPixmap fitted_;
  std::uint64_t fittedID_ = 0;
  QSize fittedArea_;
  std::uint64_t shownID_ = 0;
  bool restoredFrame_ = false;
};

}  // namespace kelmora
