#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Shared/Filmstrip/FilmstripPlacement.hpp"
#include "Shared/Filmstrip/FilmstripRect.hpp"

namespace kelmora {

// The geometry of the whole filmstrip in content coordinates (y down, the scroll offset not applied):
// a column of one or two cells per row with a header above each group, or one row with a marker before
// each group, and an end zone after the last photo. Every frame is exact, so the strip creates and paints
// only what the viewport shows. A value; rebuilt whenever the shown photos or the strip's size change.
class FilmstripLayoutEngine {
 public:
  static constexpr double spacing = 6;
  static constexpr double padding = 8;
  static constexpr double headerHeight = 24;
  static constexpr double markerWidth = 56;
  static constexpr double endZoneLength = 80;
  static constexpr double minimumCell = 48;
  static constexpr double twoColumnMinimumExtent = 220;

  struct Photo {
    std::string id;
    int pixelWidth = 0;
    int pixelHeight = 0;
    int orientation = 1;
  };
  struct Group {
    std::string key;          // the fold key: the value's upper-case UUID text or "unassigned"
    std::vector<int> photos;  // indices into the photos, in display order
  };
  struct Input {
    FilmstripPlacement placement = FilmstripPlacement::leading;
    double extent = 0;  // the viewport's size across the strip
    int columnsPreference = 2;
    std::vector<Photo> photos;
    std::optional<std::vector<Group>> groups;
    std::set<std::string> collapsed;
  };
  enum class Kind { cell, header, marker, endZone };
  struct Entry {
    Kind kind = Kind::cell;
    FilmstripRect frame;
    int photo = -1;  // cells: the index into the photos
    int group = -1;  // headers and markers, and the cells of a group
  };

  FilmstripLayoutEngine() = default;
  explicit FilmstripLayoutEngine(Input input);

  bool vertical() const { return input_.placement == FilmstripPlacement::leading; }
  int columns() const { return columns_; }
  double cellSize() const { return cellSize_; }
  // Content size along and across the strip (at least the padding).
  double contentLength() const { return contentLength_; }
  const Input& input() const { return input_; }
  const std::vector<Entry>& entries() const { return entries_; }
  // The cell frame of a photo; none for a photo in a folded group or not shown.
  std::optional<FilmstripRect> cellFrame(int photo) const;
  std::optional<FilmstripRect> cellFrame(const std::string& photoID) const;
  // Entries whose frame meets [start, end) along the strip, in layout order.
  std::vector<int> entriesIn(double start, double end) const;
  // The photos laid out in [start, end) along the strip: the lowest and highest index, none when empty.
  std::optional<std::pair<int, int>> photoRange(double start, double end) const;
  // The header of the group whose section reaches `start` (leading strips), pinned at the viewport's top
  // unless the section's end pushes it up.
  std::optional<Entry> pinnedHeader(double start) const;
  // The entry under a content point; a pinned header wins over what it covers.
  std::optional<int> hit(double x, double y, double viewportStart) const;
  // The cell's display size for a photo: the long side follows the aspect (quarter turns for EXIF 5...8).
  static std::pair<double, double> displaySize(int pixelWidth, int pixelHeight, int orientation, double size,
                                               FilmstripPlacement placement);
  // Index step to the photo one row down (+1) or up (-1) in the shown, folded layout; 0 at an edge.
  int rowDelta(int photo, int rows) const;

 private:
  void layOutVertical();
  void layOutHorizontal();
  void placeRun(const std::vector<int>& photos, int group, double& cursor);

  Input input_;
  int columns_ = 1;
  double cellSize_ = minimumCell;
  double contentLength_ = 0;
  double longest_ = 0;  // the longest entry along the strip
  std::vector<Entry> entries_;
  std::vector<int> cellOfPhoto_;               // photo index -> entry index, -1 when not laid out
  std::vector<std::pair<int, int>> sections_;  // group -> [first, last] entry index of its section
};

}  // namespace kelmora
