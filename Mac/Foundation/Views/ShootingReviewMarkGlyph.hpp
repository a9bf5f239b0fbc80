#pragma once

#include <QColor>
#include <QIcon>

namespace kelmora {

// The review marks' symbols, drawn by us so they look the same under every icon theme: the star of a
// pick (outline, half, filled) and the thumb of a reject (outline, filled).
enum class ShootingReviewMarkGlyph { star, starLeadingHalf, starFill, thumbsDown, thumbsDownFill };

// `glyph` in `color`, `size` device-independent pixels square, sharp on high-density screens.
QIcon shootingReviewMarkIcon(ShootingReviewMarkGlyph glyph, const QColor& color, int size);

}  // namespace kelmora
