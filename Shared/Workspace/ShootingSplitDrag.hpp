#pragma once

#include <optional>

namespace kelmora {

// The arithmetic of dragging a split handle: the pane's size follows the pointer from where the drag
// began, clamped to the pane's range, and is committed once when the drag ends. A value per handle; pure.
class ShootingSplitDrag {
 public:
  enum class Axis { horizontal, vertical };

  struct Range {
    double lower = 0;
    double upper = 0;
    double clamp(double value) const { return value < lower ? lower : (value > upper ? upper : value); }
    friend bool operator==(const Range&, const Range&) = default;
  };

  // Pointer travel below this (in either direction, along the axis) starts no drag.
  static constexpr double minimumDistance = 1;
  // A proposed size closer than this to the current one is not written.
  static constexpr double writeThreshold = 0.01;

  ShootingSplitDrag(Range range, bool growsWithPositiveTranslation)
      : range_(range), grows_(growsWithPositiveTranslation) {}

  // A move of the pointer `translation` along the axis from where it was pressed; `current` is the size
  // as the binding reads it now. Returns the size to write, or none when nothing is to be written (no
  // drag yet, or a change of at most writeThreshold).
  std::optional<double> move(double translation, double current);
  // The pointer was released: the clamped size to write back and commit, or none when no drag started.
  std::optional<double> end(double current);

  bool dragging() const { return gestureInitial_.has_value(); }
  const Range& range() const { return range_; }

 private:
  Range range_;
  bool grows_;
  std::optional<double> gestureInitial_;
};

}  // namespace kelmora
