/*
 * Holds the rules for reordering filmstrip photos by drag, with no state kept between calls. A
 * press resolves to a click or a drag by its distance, and the dragged IDs travel as text under an
 * app-specific type that a drop target looks for before accepting. The pointer's position in a
 * cell becomes a placement, which carries both the insertion target and the bar to draw.
 * `lineMatches` can then compare the resulting order with that bar.
 */
#include "Shared/Filmstrip/FilmstripDragAndDrop.hpp"

#include <algorithm>

#include "Shared/Identity/AppBrand.hpp"

namespace kelmora {

namespace {

// Decodes one sequence at a time: the high bits of the lead byte give the number of continuation
// bytes, and each of those adds six bits. The bytes C3 A9 start with code 3 and end as 0xE9, which
// is accepted. Empty input is valid.
bool validUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    int extra = 0;
    char32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // `i + extra` is the index of the sequence's last byte, so a sequence cut off by the end of
    // the input is refused before anything past it is read.
    if (i + extra >= bytes.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    // `minimum` is indexed by the number of continuation bytes. C0 80 has well-formed bits but
    // decodes to 0, below 0x80, and is refused as overlong.
    if (code < minimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::string_view rawValue(FilmstripDropHalf half) {
  return half == FilmstripDropHalf::upper ? "upper" : "lower";
}

std::optional<FilmstripDropHalf> filmstripDropHalfFromRaw(std::string_view text) {
  if (text == "upper") return FilmstripDropHalf::upper;
  if (text == "lower") return FilmstripDropHalf::lower;
  return std::nullopt;
}

FilmstripDropHalf filmstripDropHalf(double locationY, double height) {
  // The middle belongs to the lower half: at height 40, 19.9 is upper and 20 is lower. A location
  // of 5 in a cell of height 0 fails this test, and the height check below then answers upper.
  if (locationY < height / 2) return FilmstripDropHalf::upper;
  return height > 0 ? FilmstripDropHalf::lower : FilmstripDropHalf::upper;
}

// The lower half of one cell and the upper half of the next share a target but differ in hovered
// photo, half and owner. The two placements therefore compare unequal, and their bars belong to
// different cells.
FilmstripDropPlacement FilmstripDropPlacement::cell(const std::string& photoID, FilmstripDropHalf half,
                                                    const std::optional<std::string>& nextPhotoID) {
  FilmstripDropPlacement placement;
  placement.hoverPhotoID = photoID;
  placement.half = half;
  placement.owner = Owner::cell(photoID);
  if (half == FilmstripDropHalf::upper) {
    placement.target = Target::before(photoID);
  } else {
    placement.target = nextPhotoID ? Target::before(*nextPhotoID) : Target::end();
  }
  return placement;
}

// With no last photo the target is still the end, but `line` has no cell to draw on and returns
// nullopt.
FilmstripDropPlacement FilmstripDropPlacement::endZone(const std::optional<std::string>& lastPhotoID) {
  return {lastPhotoID, FilmstripDropHalf::lower, Target::end(), Owner::endZone()};
}

std::optional<FilmstripDropPlacement::Line> FilmstripDropPlacement::line() const {
  if (!hoverPhotoID) return std::nullopt;
  return Line{half == FilmstripDropHalf::lower ? Line::Edge::bottom : Line::Edge::top, *hoverPhotoID};
}

// Only membership in `moving` matters, not its order. Moved photos missing from `visibleAfter` are
// ignored, but at least one must be there.
bool FilmstripDropPlacement::lineMatches(const std::vector<std::string>& visibleAfter,
                                         const std::vector<std::string>& moving) const {
  const std::set<std::string> moved(moving.begin(), moving.end());
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < visibleAfter.size(); ++i) {
    if (moved.contains(visibleAfter[i])) positions.push_back(i);
  }
  if (positions.empty()) return false;
  for (std::size_t k = 0; k < positions.size(); ++k) {
    // Positions ascend, so the run is unbroken exactly when the k-th equals the first plus k: 2,
    // 3, 4 passes, while 2, 3, 5 fails at k = 2.
    if (positions[k] != positions.front() + k) return false;
  }
  if (!hoverPhotoID) return false;
  if (half == FilmstripDropHalf::lower) {
    // The test for a position above 0 must come first, since subtracting 1 from an unsigned 0
    // would wrap around. For [a, x, y, b] with x and y moved, the run starts at 1, so a lower-half
    // drop on a matches, as does an upper-half drop on b.
    return positions.front() > 0 && visibleAfter[positions.front() - 1] == *hoverPhotoID;
  }
  const std::size_t after = positions.back() + 1;
  return after < visibleAfter.size() && visibleAfter[after] == *hoverPhotoID;
}

namespace FilmstripPointer {

bool shouldBeginDrag(double delta, bool reorderEnabled) {
  return reorderEnabled && delta >= dragThreshold;
}

FilmstripPointerResolution resolve(const std::string& photoID, double delta,
                                   FilmstripClickModifiers modifiers,
                                   const std::vector<std::string>& visibleIDs,
                                   const std::set<std::string>& selectedIDs, bool reorderEnabled) {
  // With reorder disabled, a press of any distance stays a click and keeps its modifiers.
  if (shouldBeginDrag(delta, reorderEnabled)) return {draggedIDs(photoID, visibleIDs, selectedIDs)};
  return {modifiers};
}

std::vector<std::string> draggedIDs(const std::string& photoID, const std::vector<std::string>& visibleIDs,
                                    const std::set<std::string>& selectedIDs) {
  // A temporary selection is filled with the selected IDs alone, so a drag takes its photos by the
  // same `contextIDs` rule as the selection type.
  ShootingFilmstripSelection selection;
  selection.selected = selectedIDs;
  return selection.contextIDs(photoID, visibleIDs);
}

}  // namespace FilmstripPointer

namespace FilmstripReorderPayload {

std::string typeIdentifier() {
  std::string type(AppBrand::reverseDomainIdentifier);
  type += ".filmstrip-reorder";
  return type;
}

// IDs are written without escaping, so they must not contain a line feed, or `ids` would split
// them.
std::string data(const std::vector<std::string>& ids) {
  std::string bytes;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) bytes.push_back('\n');
    bytes += ids[i];
  }
  return bytes;
}

std::optional<std::vector<std::string>> ids(std::string_view bytes) {
  if (!validUtf8(bytes)) return std::nullopt;
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    // When no line feed is left, `find` returns npos and min turns it into the size, so the last
    // piece is still taken and the next start ends the loop. "a\n\nb" gives a and b, and the empty
    // piece between them is dropped. Empty input gives an empty list, not nullopt.
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    if (end > start) result.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

}  // namespace FilmstripReorderPayload

namespace FilmstripDragBridge {

bool accepts(const std::vector<std::string>& offeredTypeIdentifiers, bool reorderEnabled) {
  if (!reorderEnabled) return false;
  const std::string type = FilmstripReorderPayload::typeIdentifier();
  return std::find(offeredTypeIdentifiers.begin(), offeredTypeIdentifiers.end(), type) !=
         offeredTypeIdentifiers.end();
}

bool commitsReorder(bool operationIsMove, const std::vector<std::string>& ids) {
  // A valid payload without any ID decodes to an empty list, which leaves nothing to move.
  return operationIsMove && !ids.empty();
}

// `localY` is measured from the cell's own leading edge, as its half is found by comparing it with
// `height / 2`.
FilmstripDropPlacement placement(const std::string& photoID, const std::optional<std::string>& nextPhotoID,
                                 double localY, double height) {
  return FilmstripDropPlacement::cell(photoID, filmstripDropHalf(localY, height), nextPhotoID);
}

}  // namespace FilmstripDragBridge

}  // namespace kelmora
