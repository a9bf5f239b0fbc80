#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Shared/Filmstrip/ShootingFilmstripSelection.hpp"

namespace kelmora {

// Which half of a cell a drag points at, in the cell's top-down (or leading-to-trailing) coordinates.
enum class FilmstripDropHalf { upper, lower };

std::string_view rawValue(FilmstripDropHalf half);
std::optional<FilmstripDropHalf> filmstripDropHalfFromRaw(std::string_view text);
// `upper` in the first half of a cell of a positive height, `lower` in the second; a cell of height 0 or
// less always answers `upper`.
FilmstripDropHalf filmstripDropHalf(double locationY, double height);

// Where a drop would land and where its insertion bar is drawn. A value.
struct FilmstripDropPlacement {
  // Insert in front of `beforeID`, or at the end when it is absent.
  struct Target {
    std::optional<std::string> beforeID;
    static Target before(std::string id) { return {std::move(id)}; }
    static Target end() { return {}; }
    // "end" or "before:<ID>".
    std::string log() const { return beforeID ? "before:" + *beforeID : "end"; }
    friend bool operator==(const Target&, const Target&) = default;
  };
  // The cell (by its photo ID) or the end zone (no ID) that reported the placement.
  struct Owner {
    std::optional<std::string> cellID;
    static Owner cell(std::string id) { return {std::move(id)}; }
    static Owner endZone() { return {}; }
    bool isEndZone() const { return !cellID; }
    friend bool operator==(const Owner&, const Owner&) = default;
  };
  // The insertion bar at the top (leading) or bottom (trailing) edge of a photo's cell.
  struct Line {
    enum class Edge { top, bottom };
    Edge edge = Edge::top;
    std::string photoID;
    friend bool operator==(const Line&, const Line&) = default;
  };

  std::optional<std::string> hoverPhotoID;
  FilmstripDropHalf half = FilmstripDropHalf::upper;
  Target target;
  Owner owner;

  // Over the cell of `photoID`: the upper half inserts in front of it, the lower half in front of the next
  // photo, or at the end after the last one.
  static FilmstripDropPlacement cell(const std::string& photoID, FilmstripDropHalf half,
                                     const std::optional<std::string>& nextPhotoID);
  // Over the end zone: the bottom bar of the last photo, target end.
  static FilmstripDropPlacement endZone(const std::optional<std::string>& lastPhotoID);

  std::optional<Line> line() const;
  // Whether the moved photos ended up where the bar was shown: one contiguous run in `visibleAfter`, and
  // the hovered photo right before it (lower half) or right after it (upper half).
  bool lineMatches(const std::vector<std::string>& visibleAfter,
                   const std::vector<std::string>& moving) const;

  friend bool operator==(const FilmstripDropPlacement&, const FilmstripDropPlacement&) = default;
};

// What a press on a cell turned into: a click with its modifiers, or a drag of these photos.
struct FilmstripPointerResolution {
  std::variant<FilmstripClickModifiers, std::vector<std::string>> value;
  bool isDrag() const { return value.index() == 1; }
  friend bool operator==(const FilmstripPointerResolution&, const FilmstripPointerResolution&) = default;
};

// Click or drag, and what a drag carries.
namespace FilmstripPointer {
inline constexpr double dragThreshold = 4;
// Reorder is enabled and the pointer travelled at least the threshold.
bool shouldBeginDrag(double delta, bool reorderEnabled);
FilmstripPointerResolution resolve(const std::string& photoID, double delta,
                                   FilmstripClickModifiers modifiers,
                                   const std::vector<std::string>& visibleIDs,
                                   const std::set<std::string>& selectedIDs, bool reorderEnabled);
// An unselected photo alone; a selected one brings every visible selected photo, in visible order (the
// photo alone when none of them is visible).
std::vector<std::string> draggedIDs(const std::string& photoID, const std::vector<std::string>& visibleIDs,
                                    const std::set<std::string>& selectedIDs);
}  // namespace FilmstripPointer

// The reorder drag's data: the photo IDs joined by line feeds, UTF-8, no trailing line feed, under the
// type "app.kelmora.filmstrip-reorder".
namespace FilmstripReorderPayload {
std::string typeIdentifier();
std::string data(const std::vector<std::string>& ids);
// The IDs without empty pieces; none for bytes that are not valid UTF-8.
std::optional<std::vector<std::string>> ids(std::string_view bytes);
}  // namespace FilmstripReorderPayload

// The rules a drop target applies to a drag.
namespace FilmstripDragBridge {
// Reorder is enabled and the drag offers the reorder type.
bool accepts(const std::vector<std::string>& offeredTypeIdentifiers, bool reorderEnabled);
bool commitsReorder(bool operationIsMove, const std::vector<std::string>& ids);
FilmstripDropPlacement placement(const std::string& photoID, const std::optional<std::string>& nextPhotoID,
                                 double localY, double height);
}  // namespace FilmstripDragBridge

}  // namespace kelmora
