#pragma once

namespace kelmora {

// A one-off change of a reference edge surface's own view, applied by its host: `multiply` scales the
// zoom about the middle of the photo, `none` returns to the fitted view (zoom 1, no pan) and `hundred`
// shows one photo pixel per point.
struct ReferenceViewerCommand {
  enum class Kind { multiply, none, hundred };
  Kind kind = Kind::none;
  double factor = 1;  // for `multiply`

  static ReferenceViewerCommand multiply(double factor) { return {Kind::multiply, factor}; }
  static ReferenceViewerCommand none() { return {}; }
  static ReferenceViewerCommand hundred() { return {Kind::hundred, 1}; }
  bool operator==(const ReferenceViewerCommand&) const = default;
};

}  // namespace kelmora
