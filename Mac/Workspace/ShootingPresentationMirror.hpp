#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

// The state behind the second-screen presentation window: the frame it shows (photo, edit revision,
// visible region, crop, attribute rows), the bitmap to draw and whether the window is open. One per
// workspace model. The window itself (finding, styling, closing it) belongs to the views, which install
// `openWindowAction` and `closeWindowAction`. Main queue only.
class ShootingPresentationMirror : public ObservableObject {
 public:
  struct Viewport {
    double centerX = 0.5, centerY = 0.5;         // normalised logical centre
    double visibleWidth = 1, visibleHeight = 1;  // normalised visible size
    double documentAspect = 1;
    friend bool operator==(const Viewport&, const Viewport&) = default;
  };
  struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
  };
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
    std::optional<Rect> bitmapCropContentsRect;
    std::vector<AttributeRow> attributeRows;
    std::optional<std::uint64_t> imageIdentifier;  // the id of the bitmap published with the frame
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
  };

  ShootingPresentationMirror();

  Published<bool> isWindowOpen{*this, false};
  Published<Frame> frame{*this, Frame::empty(0)};
  const std::optional<ShootingDisplayImage>& displayImage() const { return displayImage_; }
  std::uint64_t generation() const { return generation_; }

  // Opens the window scene; installed by the presentation views.
  std::function<void()> openWindowAction;
  // Closes the window if one is open; installed by the presentation views.
  std::function<void()> closeWindowAction;

  // Publishes a new frame (generation + 1) unless every field and the very bitmap equal what is shown.
  // Returns whether it published.
  bool publish(Candidate candidate);
  // Keeps the current image, viewport and crop; does nothing unless the window is open.
  bool refreshAttributesOnly(const std::string& photoID, int orientation, const std::string& editRevision,
                             std::vector<AttributeRow> rows);
  void noteWindowOpened() { isWindowOpen = true; }
  void noteWindowClosed() { isWindowOpen = false; }
  // The user left the shooting: the window goes blank at once (a new empty frame) and closes.
  void closeForShootingExit();

 private:
  std::optional<ShootingDisplayImage> displayImage_;
  std::uint64_t generation_ = 0;
};

}  // namespace kelmora
