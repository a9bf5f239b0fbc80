#pragma once

#include <optional>
#include <vector>

namespace kelmora {

// Places boxes left to right like words in a paragraph, starting a new line when the next box would
// pass the width limit. Shared by the live panel's capture fields and the workspace's wrapping rows.
// Pure; sizes and frames in points.
struct ShootingCaptureFieldsFlowLayout {
  struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
  };
  struct Frame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Frame&) const = default;
  };
  struct Arrangement {
    std::vector<Frame> frames;  // one per size, same order
    Size size;                  // widest line by the lines' total height
  };

  // The limit is `containerWidth` when present, finite and above 0, else unlimited. A box wraps only
  // when it is not first on its line and its right edge would exceed the limit (touching it stays).
  // `spacing` goes between boxes on a line and between lines. No sizes: no frames and (0, 0).
  static Arrangement arrange(std::optional<double> containerWidth, double spacing,
                             const std::vector<Size>& sizes);
};

}  // namespace kelmora
