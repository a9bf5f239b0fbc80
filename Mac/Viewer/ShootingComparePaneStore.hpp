#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "Mac/ImagePipeline/ShootingDisplayGeometry.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Viewer/ShootingCompareAssignment.hpp"
#include "Shared/Viewer/ShootingCompareDisplay.hpp"

namespace kelmora {

// What the two compare panes show: per side a binding and the bitmap that goes with it, changed
// together (binding published first). It numbers loads with tickets, picks the interim bitmap a pane
// shows until its load arrives, and applies results, dropping those of an older ticket or another photo.
// It never loads anything itself. Holds at most two bitmaps. One per viewer; main queue only.
class ShootingComparePaneStore : public ObservableObject {
 public:
  using Binding = ShootingCompareDisplay::PaneBinding;
  using Tier = ShootingCompareDisplay::Tier;
  struct SideImages {
    std::optional<ShootingDisplayImage> left;
    std::optional<ShootingDisplayImage> right;
  };
  struct Preparation {
    bool needsLoad = false;
    std::int64_t ticket = 0;
    friend bool operator==(const Preparation&, const Preparation&) = default;
  };

  Published<Binding> left{*this, ShootingCompareDisplay::clearedBinding()};
  Published<Binding> right{*this, ShootingCompareDisplay::clearedBinding()};
  Published<SideImages> images{*this};

  const Binding& binding(ShootingCompareSide side) const;
  const std::optional<ShootingDisplayImage>& image(ShootingCompareSide side) const;

  void clearAll();
  // The pane is to show `photoID` at `desiredRevision`: says whether a load is needed and under which
  // ticket; until it arrives the pane keeps the photo's earlier rendition or shows `placeholder`.
  Preparation prepareAssignment(ShootingCompareSide side, const std::optional<std::string>& photoID,
                                const std::string& desiredRevision,
                                const std::optional<ShootingDisplayImage>& placeholder);
  void applyLoadResult(ShootingCompareSide side, std::int64_t ticket, const std::string& photoID,
                       const std::optional<ShootingDisplayImage>& image, const std::string& revision,
                       Tier tier);
  // The main viewer's image of the pane's photo, made for `revision` (the photo's current edit token).
  void applyViewerImage(ShootingCompareSide side, const std::string& photoID,
                        const ShootingDisplayImage& image, const std::string& revision, Tier tier);

 private:
  void setBinding(ShootingCompareSide side, Binding binding, std::optional<ShootingDisplayImage> image);
};

}  // namespace kelmora
