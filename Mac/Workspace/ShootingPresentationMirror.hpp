#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Viewer/ShootingPresentationViewport.hpp"

namespace kelmora {

// The state behind the second-screen presentation window: the frame it shows (photo, edit revision,
// visible region, crop, attribute rows), the bitmap to draw and whether the window is open. One per
// workspace model, for its whole life.
//
// The window itself belongs to the views: they install the window actions (open the scene, find the
// open window, bring it forward, close it), and the window reports its opening and closing through
// noteWindowOpened / noteWindowClosed. Without installed actions the calls that need a window do
// nothing. Bitmaps are told apart by their id(), never by address. Main queue only.
class ShootingPresentationMirror : public ObservableObject {
 public:
  using Viewport = ShootingPresentationViewport;
  using Rect = ShootingViewerRect;
  struct AttributeRow {
    UUID attributeID;
    std::string name;
    std::optional<std::string> value;
    friend bool operator==(const AttributeRow&, const AttributeRow&) = default;
  };
  struct Frame {
    std::uint64_t generation = 0;
    std::string photoID;
    std::string editRevision;
    int orientation = 1;
    Viewport viewport;
    // The part of an uncropped bitmap the photo's crop keeps (normalised, origin top left).
    std::optional<Rect> bitmapCropContentsRect;
    std::vector<AttributeRow> attributeRows;
    std::optional<std::uint64_t> imageIdentifier;  // the id of the display image's bitmap
    static Frame empty(std::uint64_t generation) { return Frame{generation}; }
    friend bool operator==(const Frame&, const Frame&) = default;
  };
  // What a publication offers; the mirror decides whether anything changed.
  struct Candidate {
    std::string photoID;
    std::string editRevision;
    int orientation = 1;
    Viewport viewport;
    std::optional<Rect> bitmapCropContentsRect;
    std::vector<AttributeRow> attributeRows;
    std::optional<ShootingDisplayImage> image;
    // The bitmap the viewer's layer shows, preferred by the window over the image's own.
    ImageBitmapRef cgImage;
  };

  ShootingPresentationMirror();
  ~ShootingPresentationMirror() override;

  Published<bool> isWindowOpen{*this, false};
  Published<Frame> frame{*this, Frame::empty(0)};
  const std::optional<ShootingDisplayImage>& displayImage() const { return displayImage_; }
  const ImageBitmapRef& displayCGImage() const { return displayCGImage_; }
  std::uint64_t generation() const { return generation_; }

  // Window actions, installed by the presentation views (each may be empty).
  // Opens the window scene (the window reports itself open when it appears).
  std::function<void()> openWindowAction;
  // Whether a presentation window is open now.
  std::function<bool()> existingWindowAction;
  // Restores the open window from the minimised state, raises it and gives it the focus.
  std::function<void()> focusWindowAction;
  // Closes the open window, if any.
  std::function<void()> closeWindowAction;

  bool existingWindow() const { return existingWindowAction && existingWindowAction(); }
  // The footer button: brings the open window forward, or opens the scene and, one main-queue turn
  // later, notes the window open when one appeared.
  void openOrFocus();

  // Publishes a new frame (generation + 1) unless every field, the image and the bitmap equal what is
  // shown. Returns whether it published.
  bool publish(Candidate candidate);
  // Keeps the current image, bitmap, viewport and crop; does nothing unless a window is open.
  bool refreshAttributesOnly(const std::string& photoID, int orientation, const std::string& editRevision,
                             std::vector<AttributeRow> rows);
  void noteWindowOpened() { isWindowOpen = true; }
  void noteWindowClosed() { isWindowOpen = false; }
  // The user left the shooting: the window goes blank at once (a new empty frame) and closes.
  void closeForShootingExit();

 private:
  std::optional<ShootingDisplayImage> displayImage_;
  ImageBitmapRef displayCGImage_;
  std::uint64_t generation_ = 0;
  // Lets the deferred step of openOrFocus find out that the mirror is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelmora
