#pragma once

#include <optional>
#include <vector>

#include "Shared/Crop/StandardizationLassoDraft.hpp"
#include "Shared/Crop/StandardizationReferenceContour.hpp"

namespace kelmora {

// The edits a user makes to a lasso outline, and its conversion to and from the traced outline a
// reference keeps. Every edit keeps the draft's invariant: segment i starts exactly on anchor i and ends
// exactly on the next anchor (anchor 0 for the closing segment). An edit that leaves a segment as a
// straight stand-in for a path still to be found returns that segment's index, for the caller to route
// along the photo's edges. Pure; any thread.
namespace StandardizationLassoDraftEditing {

// Appends an anchor at `point`; `path` is the segment from the last anchor to it (its ends are pinned to
// the two anchors, an empty path counts as the straight line). `straight` marks that segment straight.
// Nothing on a closed draft.
void place(StandardizationLassoDraft& draft, PhotoCropPoint point, bool straight,
           std::vector<PhotoCropPoint> path);
// Closes a draft of three anchors or more with `path` from the last anchor back to anchor 0. False
// (nothing changed) otherwise.
bool close(StandardizationLassoDraft& draft, bool straight, std::vector<PhotoCropPoint> path);
// Moves anchor `index`; the segments that meet there become straight lines, returned for routing
// unless they are marked straight.
std::vector<int> move(StandardizationLassoDraft& draft, int index, PhotoCropPoint point);
// Inserts an anchor into segment `segment` at `point`, splitting its path at the vertex nearest to the
// point, so the outline keeps its course. The new anchor's index, or none for a segment that does not
// exist.
std::optional<int> insert(StandardizationLassoDraft& draft, int segment, PhotoCropPoint point);
// Removes anchor `index`. The last anchor of an open draft takes its segment along; any other joins
// its two segments into a straight one, returned for routing. A closed draft keeps at least three
// anchors (nothing is removed then).
std::vector<int> remove(StandardizationLassoDraft& draft, int index);
// Replaces the segment that runs from anchor `from` to anchor `to` by `path`, its ends pinned to the
// anchors; nothing when no segment runs between them any more (an edit moved on) or it is marked
// straight. Whether it was taken.
bool route(StandardizationLassoDraft& draft, PhotoCropPoint from, PhotoCropPoint to,
           std::vector<PhotoCropPoint> path);

// The closed outline as a reference keeps it: the anchors, their flags and the polygon of the joined
// segments (each joint once, the closing point left implicit). None for an open draft or one whose
// outline has fewer than three points.
std::optional<StandardizationReferenceContour> contour(const StandardizationLassoDraft& draft);
// A closed draft from a stored outline: the polygon is cut at the anchors, in order (an anchor that is
// not one of the points cuts at the nearest one after the previous cut).
StandardizationLassoDraft draft(const StandardizationReferenceContour& contour);

}  // namespace StandardizationLassoDraftEditing

}  // namespace kelmora
