/*
 * Computes where each cell, header, marker and the end zone lies, once, in the constructor; the
 * queries afterwards only read the result. Entries are appended in order along the strip, and
 * their starts never decrease, which entriesIn() needs for its binary search. hit() and
 * photoRange() build on entriesIn(), while cellOfPhoto_ leads from a photo to its entry and
 * sections_ from a group to its first and last entry. Photos of folded groups get no entry.
 */
#include "Mac/Filmstrip/Views/FilmstripLayoutEngine.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace kelmora {

// Order matters: column count and cell size come before the layout that uses them, and the longest
// entry can be taken only afterwards. `input` has been moved from, so everything below reads
// input_.
FilmstripLayoutEngine::FilmstripLayoutEngine(Input input) : input_(std::move(input)) {
  cellOfPhoto_.assign(input_.photos.size(), -1);
  const double extent = std::max(input_.extent, 0.0);
  cellSize_ = std::max(extent - 2 * padding, minimumCell);
  columns_ = 1;
  // With an extent of 236 a cell is floor((236 - 16 - 6) / 2) = 107 wide; the second column starts
  // at 8 + 107 + 6 = 121 and ends at 228, leaving the padding of 8. Below the minimum extent, and
  // in a horizontal strip, there is one column.
  if (vertical() && input_.columnsPreference > 1 && extent >= twoColumnMinimumExtent) {
    columns_ = 2;
    cellSize_ = std::max(std::floor((extent - 2 * padding - spacing) * 0.5), minimumCell);
  }
  if (vertical()) {
    layOutVertical();
  } else {
    layOutHorizontal();
  }
  for (const auto& entry : entries_) longest_ = std::max(longest_, entry.frame.length(vertical()));
}

// `size` is the fixed side: the width in a leading strip, the height in a bottom one. A 6000 x
// 4000 photo at size 104 becomes 104 x 69 in a leading strip and 156 x 104 in a bottom one; with
// orientation 6 the leading cell is 104 x 156.
std::pair<double, double> FilmstripLayoutEngine::displaySize(int pixelWidth, int pixelHeight, int orientation,
                                                             double size, FilmstripPlacement placement) {
  double w = pixelWidth, h = pixelHeight;
  // Unknown dimensions fall back to 3:2, which also avoids a division by zero.
  if (w <= 0 || h <= 0) w = 3, h = 2;
  if (orientation >= 5 && orientation <= 8) std::swap(w, h);
  const double s = std::max(size, 1.0);
  if (placement == FilmstripPlacement::bottom) return {std::max(1.0, std::round(w * (s / h))), s};
  return {s, std::max(1.0, std::round(h * (s / w)))};
}

// Lays out a run of photos from `cursor` and leaves the cursor one spacing past the last row,
// ready for the next header or the end zone. An empty run leaves it alone.
void FilmstripLayoutEngine::placeRun(const std::vector<int>& photos, int group, double& cursor) {
  const bool v = vertical();
  std::size_t i = 0;
  while (i < photos.size()) {
    const std::size_t rowEnd = std::min(photos.size(), i + static_cast<std::size_t>(v ? columns_ : 1));
    double rowLength = 0;
    for (std::size_t k = i; k < rowEnd; ++k) {
      const Photo& p = input_.photos[photos[k]];
      const auto [w, h] =
          displaySize(p.pixelWidth, p.pixelHeight, p.orientation, cellSize_, input_.placement);
      Entry entry;
      entry.kind = Kind::cell;
      entry.photo = photos[k];
      entry.group = group;
      if (v) {
        const double slot = padding + static_cast<double>(k - i) * (cellSize_ + spacing);
        entry.frame = {slot, cursor, w, h};
        // The taller cell sets the height of the row; both cells start at the same y, which
        // rowDelta() uses to recognise a row.
        rowLength = std::max(rowLength, h);
      } else {
        entry.frame = {cursor, padding, w, h};
        rowLength = w;
      }
      // The index is taken before the push, so it is that of the entry about to be added.
      cellOfPhoto_[photos[k]] = static_cast<int>(entries_.size());
      entries_.push_back(entry);
    }
    cursor += rowLength + spacing;
    i = rowEnd;
  }
}

void FilmstripLayoutEngine::layOutVertical() {
  double cursor = 0;
  const double width = std::max(input_.extent - 2 * padding, 1.0);
  if (!input_.groups) {
    std::vector<int> all(input_.photos.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    placeRun(all, -1, cursor);
  } else {
    for (std::size_t g = 0; g < input_.groups->size(); ++g) {
      const Group& group = (*input_.groups)[g];
      const int first = static_cast<int>(entries_.size());
      // Added for a folded group too, so that the group can be unfolded again.
      entries_.push_back({Kind::header, {padding, cursor, width, headerHeight}, -1, static_cast<int>(g)});
      cursor += headerHeight + spacing;
      if (!input_.collapsed.contains(group.key)) placeRun(group.photos, static_cast<int>(g), cursor);
      // One section per group, in group order. A folded or empty group has only its header, so
      // first and last are the same.
      sections_.emplace_back(first, static_cast<int>(entries_.size()) - 1);
    }
  }
  // Present even in an empty strip, where the content length is 0 + 80 + 8 = 88.
  entries_.push_back({Kind::endZone, {padding, cursor, width, endZoneLength}, -1, -1});
  contentLength_ = cursor + endZoneLength + padding;
}

void FilmstripLayoutEngine::layOutHorizontal() {
  // Starts after the padding, while the vertical layout starts at 0. The first marker spans 8 to
  // 64 and its first cell begins at 70.
  double cursor = padding;
  const double height = std::max(input_.extent - 2 * padding, 1.0);
  if (!input_.groups) {
    std::vector<int> all(input_.photos.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    placeRun(all, -1, cursor);
  } else {
    for (std::size_t g = 0; g < input_.groups->size(); ++g) {
      const Group& group = (*input_.groups)[g];
      const int first = static_cast<int>(entries_.size());
      entries_.push_back({Kind::marker, {cursor, padding, markerWidth, height}, -1, static_cast<int>(g)});
      cursor += markerWidth + spacing;
      if (!input_.collapsed.contains(group.key)) placeRun(group.photos, static_cast<int>(g), cursor);
      sections_.emplace_back(first, static_cast<int>(entries_.size()) - 1);
    }
  }
  entries_.push_back({Kind::endZone, {cursor, padding, endZoneLength, height}, -1, -1});
  contentLength_ = cursor + endZoneLength + padding;
}

std::optional<FilmstripRect> FilmstripLayoutEngine::cellFrame(int photo) const {
  // The -1 of a photo without an entry has to be caught before it is used as an index.
  if (photo < 0 || photo >= static_cast<int>(cellOfPhoto_.size()) || cellOfPhoto_[photo] < 0)
    return std::nullopt;
  return entries_[cellOfPhoto_[photo]].frame;
}

std::optional<FilmstripRect> FilmstripLayoutEngine::cellFrame(const std::string& photoID) const {
  for (std::size_t i = 0; i < input_.photos.size(); ++i) {
    if (input_.photos[i].id == photoID) return cellFrame(static_cast<int>(i));
  }
  return std::nullopt;
}

// Finds the first candidate by binary search, walks on until an entry starts at or after `end`,
// and drops those that end at or before `start`. The last test is needed because the search skips
// only what is certain to lie before the range.
std::vector<int> FilmstripLayoutEngine::entriesIn(double start, double end) const {
  const bool v = vertical();
  // Starts never decrease along the entries (ends do, between the two cells of a row): skip every entry
  // that starts more than the longest entry before `start`.
  auto first = std::partition_point(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.frame.start(v) + longest_ + spacing <= start;
  });
  std::vector<int> result;
  for (auto it = first; it != entries_.end() && it->frame.start(v) < end; ++it) {
    if (it->frame.end(v) > start) result.push_back(static_cast<int>(it - entries_.begin()));
  }
  return result;
}

// Minimum and maximum are taken over all cells because grouping can lay photos out of index order.
// Cells of photos 0, 7 and 3 give 0 to 7, so the range can include photos that are not in view.
std::optional<std::pair<int, int>> FilmstripLayoutEngine::photoRange(double start, double end) const {
  std::optional<std::pair<int, int>> range;
  for (int index : entriesIn(start, end)) {
    const Entry& e = entries_[index];
    if (e.kind != Kind::cell) continue;
    if (!range) range = std::pair{e.photo, e.photo};
    range->first = std::min(range->first, e.photo);
    range->second = std::max(range->second, e.photo);
  }
  return range;
}

std::optional<FilmstripLayoutEngine::Entry> FilmstripLayoutEngine::pinnedHeader(double start) const {
  if (!vertical() || sections_.empty()) return std::nullopt;
  for (const auto& [first, last] : sections_) {
    const Entry& header = entries_[first];
    const double sectionEnd = entries_[last].frame.maxY();
    if (header.frame.y <= start && sectionEnd > start) {
      Entry pinned = header;
      // With a section ending at 110 and the viewport starting at 100, the header sits at min(100,
      // 110 - 24) = 86 and is being pushed out by the next section.
      pinned.frame.y = std::min(start, sectionEnd - headerHeight);
      return pinned;
    }
  }
  return std::nullopt;
}

std::optional<int> FilmstripLayoutEngine::hit(double x, double y, double viewportStart) const {
  if (auto pinned = pinnedHeader(viewportStart)) {
    // The pinned header is tested first, as it is drawn over cells that lie at the same point.
    if (FilmstripRect{pinned->frame.x, pinned->frame.y, pinned->frame.width, pinned->frame.height}.intersects(
            {x, y, 0.001, 0.001})) {
      // Returns the index of the real header entry, whose stored frame is at its unpinned place; a
      // caller that needs the pinned frame must ask pinnedHeader().
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].kind == Kind::header && entries_[i].group == pinned->group)
          return static_cast<int>(i);
      }
    }
  }
  const bool v = vertical();
  const double along = v ? y : x;
  // A tiny interval stands for the point, since entriesIn() works on ranges. The exact test below
  // settles the column, and a point in a gap gives no entry.
  for (int index : entriesIn(along, along + 0.001)) {
    const FilmstripRect& f = entries_[index].frame;
    if (x >= f.x && x < f.maxX() && y >= f.y && y < f.maxY()) return index;
  }
  return std::nullopt;
}

// Returns a difference of photo indices, not of entries. `rows` is also the step of the scans, so
// it must be +1 or -1; with 0 the two-column scan would never end.
int FilmstripLayoutEngine::rowDelta(int photo, int rows) const {
  if (photo < 0 || photo >= static_cast<int>(cellOfPhoto_.size()) || cellOfPhoto_[photo] < 0) return 0;
  const int entry = cellOfPhoto_[photo];
  const int group = entries_[entry].group;
  if (!vertical() || columns_ < 2) {
    // One photo per row: the neighbouring laid-out cell.
    for (int i = entry + rows; i >= 0 && i < static_cast<int>(entries_.size()); i += rows) {
      // Headers, markers and the end zone are stepped over. If a group holding photos 0 and 3 is
      // followed by one holding 1 and 2, a step down from 3 leads to 1, a delta of -2.
      if (entries_[i].kind == Kind::cell) return entries_[i].photo - photo;
    }
    return 0;
  }
  // Two columns: the cell in the same column one row further, else the last cell of that row, within the
  // section; across sections the nearest cell of the next (or previous) laid-out row.
  const double column = entries_[entry].frame.x;
  const double rowY = entries_[entry].frame.y;
  std::optional<double> targetRow;
  for (int i = entry + rows; i >= 0 && i < static_cast<int>(entries_.size()); i += rows) {
    const Entry& e = entries_[i];
    // Skips the neighbour in the same row. Exact comparison works because the cells of a row were
    // given the same cursor value.
    if (e.kind != Kind::cell || e.frame.y == rowY) continue;
    targetRow = e.frame.y;
    break;
  }
  if (!targetRow) return 0;
  std::optional<int> best;
  for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
    const Entry& e = entries_[i];
    if (e.kind != Kind::cell || e.frame.y != *targetRow) continue;
    // Takes the cell nearest in x: from the right column at 121 above a row with a single cell at
    // 8, that cell is chosen.
    if (!best || std::abs(e.frame.x - column) < std::abs(entries_[*best].frame.x - column)) best = i;
  }
  (void)group;
  return best ? entries_[*best].photo - photo : 0;
}

}  // namespace kelmora
