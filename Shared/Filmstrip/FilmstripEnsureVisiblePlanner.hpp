#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Shared/Filmstrip/FilmstripMinimalScrollPolicy.hpp"
#include "Shared/Filmstrip/FilmstripRect.hpp"

namespace kelmora {

// What the strip does to reveal the selected photo: scroll by `delta` (positive toward the end), nothing,
// or wait until the frames it needs are laid out.
struct FilmstripEnsureVisibleAction {
  enum class Kind { scroll, none, waitForLayout };
  Kind kind = Kind::none;
  double delta = 0;
  static FilmstripEnsureVisibleAction scroll(double delta) { return {Kind::scroll, delta}; }
  static FilmstripEnsureVisibleAction none() { return {Kind::none, 0}; }
  static FilmstripEnsureVisibleAction waitForLayout() { return {Kind::waitForLayout, 0}; }
  friend bool operator==(const FilmstripEnsureVisibleAction&, const FilmstripEnsureVisibleAction&) = default;
};

// The least scroll that shows a photo's frame within a viewport along the strip's axis. Pure.
namespace FilmstripMinimalScrollDelta {
// None for a missing or unmeasured frame or an unusable viewport. A photo longer than the viewport aligns
// the end on a forward step and the start otherwise; one that fits keeps `edgeInset` beyond the edge it
// is cut at, unless the inset would cut its other end.
std::optional<double> delta(const std::optional<FilmstripRect>& selectedFrame, const FilmstripRect& viewport,
                            bool axisVertical, double epsilon, long long navigationDelta, double edgeInset);
struct Gaps {
  double leading = 0;
  double trailing = 0;
  friend bool operator==(const Gaps&, const Gaps&) = default;
};
// The gaps a scroll by `appliedDelta` leaves at either end.
Gaps expectedEdgeGap(double itemStart, double itemEnd, double viewportStart, double viewportEnd,
                     double appliedDelta);
}  // namespace FilmstripMinimalScrollDelta

namespace FilmstripFrameScrollPolicy {
std::optional<FilmstripMinimalScrollPolicy::Decision> decision(
    const std::optional<FilmstripRect>& selectedFrame, const FilmstripRect& viewport, bool axisVertical,
    double epsilon);
}  // namespace FilmstripFrameScrollPolicy

namespace FilmstripEnsureVisiblePlanner {

inline constexpr double verticalNeighborPeek = 6;
inline constexpr double epsilon = 1.5;

struct ResolvedFrame {
  FilmstripRect frame;
  // "measured", "extrapolateFromPrev", "extrapolateFromLowerGap", "extrapolateFromNext",
  // "extrapolateFromUpperGap".
  std::string source;
  friend bool operator==(const ResolvedFrame&, const ResolvedFrame&) = default;
};

FilmstripEnsureVisibleAction plan(const std::optional<FilmstripRect>& selectedFrame,
                                  const FilmstripRect& viewport, bool axisVertical, double epsilon,
                                  long long navigationDelta,
                                  const std::optional<FilmstripRect>& neighborFrame);
// The margin kept beyond the revealed photo so a little of the next one shows.
double neighborEdgeInset(const FilmstripRect& selectedFrame,
                         const std::optional<FilmstripRect>& neighborFrame, const FilmstripRect& viewport,
                         bool axisVertical, double spacing);
std::optional<ResolvedFrame> resolveSelectedFrame(const std::string& photoID,
                                                  const std::vector<std::string>& orderedIDs,
                                                  const std::map<std::string, FilmstripRect>& frames,
                                                  bool axisVertical, double spacing);
std::optional<FilmstripRect> resolveNeighborFrame(const std::string& photoID, long long navigationDelta,
                                                  const std::vector<std::string>& orderedIDs,
                                                  const std::map<std::string, FilmstripRect>& frames,
                                                  const std::optional<FilmstripRect>& selectedFrame,
                                                  bool axisVertical, double spacing);
FilmstripMinimalScrollDelta::Gaps edgeGaps(const FilmstripRect& selectedFrame, const FilmstripRect& viewport,
                                           bool axisVertical);
bool isFullyVisible(const FilmstripRect& selectedFrame, const FilmstripRect& clipViewport, bool axisVertical,
                    double epsilon);
double edgeAlignmentError(const FilmstripRect& selectedFrame, const FilmstripRect& viewport,
                          bool axisVertical, long long navigationDelta);
double visualClippingError(const FilmstripRect& selectedFrame, const FilmstripRect& clipViewport,
                           bool axisVertical);
// A whole-stride step for callers without frames.
std::optional<double> c1382LegacyStrideFallbackDelta(FilmstripMinimalScrollPolicy::Decision indexDecision,
                                                     long long navDelta, double stride);

}  // namespace FilmstripEnsureVisiblePlanner

namespace FilmstripVisibilityDiagnosis {
enum class Kind { fullyVisible, partialLeading, partialTrailing, outsideLeading, outsideTrailing, unknown };
struct Report {
  Kind kind = Kind::unknown;
  double leadingOverhang = 0;
  double trailingOverhang = 0;
  std::optional<double> expectedDelta;
  FilmstripRect viewport;
  std::optional<FilmstripRect> item;
  friend bool operator==(const Report&, const Report&) = default;
};
Report diagnose(const std::optional<FilmstripRect>& selectedFrame, const FilmstripRect& viewport,
                bool axisVertical, double epsilon);
}  // namespace FilmstripVisibilityDiagnosis

}  // namespace kelmora
