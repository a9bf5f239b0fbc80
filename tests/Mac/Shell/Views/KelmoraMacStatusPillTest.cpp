// Guards the status pill and theme colours: the colour follows the palette's light or dark appearance
// at paint time, the dot takes no room when hidden, and a long text stays on one line.
#include "Mac/Shell/Views/KelmoraMacStatusPill.hpp"

#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

namespace kelmora {
namespace {

// Renders the pill into an image and reads the pixel at the centre of its dot, using a light and a
// dark palette made here. The two palettes differ only in their window and window text colours, so
// the theme has to tell the appearances apart by these. Size and elision are checked through the
// size hint and the displayed text.
QPalette appearance(bool dark) {
  QPalette palette;
  palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(245, 245, 245));
  palette.setColor(QPalette::WindowText, dark ? QColor(235, 235, 235) : QColor(20, 20, 20));
  return palette;
}

QColor dotColour(KelmoraMacStatusPill& pill) {
  const QImage image = pill.grab().toImage();
  // The centre lies half a diameter past the left padding. Widget coordinates serve as image
  // pixels here, which agree at a device pixel ratio of 1.
  const int x = KelmoraMacStatusPill::horizontalPadding + KelmoraMacStatusPill::dotDiameter / 2;
  return image.pixelColor(x, image.height() / 2);
}

TEST(KelmoraMacThemeTest, ColoursHaveALightAndADarkValue) {
  EXPECT_EQ(KelmoraMacTheme::live().resolved(appearance(false)), QColor(0x1A, 0x7F, 0x4B));
  EXPECT_EQ(KelmoraMacTheme::live().resolved(appearance(true)), QColor(0x3D, 0xDC, 0x97));
  EXPECT_EQ(KelmoraMacTheme::warning().resolved(appearance(true)), QColor(255, 181, 71));
  EXPECT_EQ(KelmoraMacTheme::danger().resolved(appearance(false)), QColor(201, 40, 43));
  EXPECT_FALSE(KelmoraMacTheme::isDark(appearance(false)));
  EXPECT_TRUE(KelmoraMacTheme::isDark(appearance(true)));
}

TEST(KelmoraMacStatusPillTest, RecoloursWhenTheAppearanceChanges) {
  KelmoraMacStatusPill pill("Live", KelmoraMacTheme::live(), true);
  pill.setPalette(appearance(false));
  pill.resize(pill.sizeHint());
  EXPECT_EQ(dotColour(pill), QColor(0x1A, 0x7F, 0x4B));
  // The same pill gets the other palette, so a colour fixed at construction would fail here.
  pill.setPalette(appearance(true));
  EXPECT_EQ(dotColour(pill), QColor(0x3D, 0xDC, 0x97));
}

TEST(KelmoraMacStatusPillTest, HiddenDotLeavesNoGap) {
  const KelmoraMacStatusPill withDot("Ready", KelmoraMacTheme::live(), true);
  const KelmoraMacStatusPill withoutDot("Ready", KelmoraMacTheme::live(), false);
  // Equal texts cancel out, leaving just the dot and the gap beside it.
  EXPECT_EQ(withDot.sizeHint().width() - withoutDot.sizeHint().width(),
            KelmoraMacStatusPill::dotDiameter + KelmoraMacStatusPill::spacing);
  EXPECT_EQ(withDot.sizeHint().height(), withoutDot.sizeHint().height());
}

TEST(KelmoraMacStatusPillTest, LongTextIsElidedOnOneLine) {
  const QString text = "A folder name that is much too long for the row it is shown in";
  KelmoraMacStatusPill pill(text, KelmoraMacTheme::warning(), false);
  pill.resize(pill.sizeHint());
  EXPECT_EQ(pill.displayedText(), text);
  const int height = pill.sizeHint().height();
  // A third of the preferred width forces an ellipsis. The unchanged height hint rules out
  // wrapping, and the accessible name must still give the whole text.
  pill.resize(pill.sizeHint().width() / 3, height);
  EXPECT_TRUE(pill.displayedText().endsWith(QChar(0x2026))) << pill.displayedText().toStdString();
  EXPECT_EQ(pill.sizeHint().height(), height);
  EXPECT_EQ(pill.accessibleName(), text);
}

}  // namespace
}  // namespace kelmora
