// Guards the named symbols against a button that loses its symbol on a desktop whose icon theme lacks
// it, and a tinted symbol drawn in another colour than the one asked for.
#include "Mac/Foundation/Views/SymbolIcon.hpp"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <string_view>

#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

// Opaque pixels of the icon drawn at 32 × 32, and whether all of them have `color`'s hue.
struct Drawn {
  int opaque = 0;
  bool allOf = true;
};

Drawn drawn(const QIcon& icon, const QColor& color = {}) {
  Drawn result;
  const QImage image = icon.pixmap(QSize(32, 32), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() < 200) continue;
      ++result.opaque;
      if (color.isValid() &&
          (std::abs(pixel.red() - color.red()) > 8 || std::abs(pixel.green() - color.green()) > 8 ||
           std::abs(pixel.blue() - color.blue()) > 8)) {
        result.allOf = false;
      }
    }
  }
  return result;
}

constexpr std::string_view kSymbols[] = {
    "chevron.backward",      "play.fill",       "stop.fill",   "plus",
    "square.and.arrow.down", "ellipsis.circle", "camera.fill", "rectangle.stack"};

TEST(SymbolIcon, EverySymbolShowsWithoutAThemeAndTintedInItsColour) {
  // A theme folder without any icon: every symbol falls back to its drawing.
  test::TempDir empty;
  const QStringList paths = QIcon::themeSearchPaths();
  const QString theme = QIcon::themeName();
  QIcon::setThemeSearchPaths({QString::fromStdString(empty.path().string())});
  QIcon::setThemeName(QStringLiteral("none"));
  for (std::string_view symbol : kSymbols) {
    SCOPED_TRACE(std::string(symbol));
    const QIcon icon = symbolIcon(symbol);
    ASSERT_FALSE(icon.isNull());
    EXPECT_GT(drawn(icon).opaque, 12) << "something is drawn";
    const QColor live(230, 40, 60);
    const Drawn tinted = drawn(tintedSymbolIcon(symbol, live), live);
    EXPECT_GT(tinted.opaque, 12);
    EXPECT_TRUE(tinted.allOf);
  }
  EXPECT_TRUE(symbolIcon("no.such.symbol").isNull());
  EXPECT_TRUE(tintedSymbolIcon("no.such.symbol", Qt::red).isNull());
  QIcon::setThemeName(theme);
  QIcon::setThemeSearchPaths(paths);
}

}  // namespace
}  // namespace kelmora
