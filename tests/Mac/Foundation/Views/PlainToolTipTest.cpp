// Guards against a name from a phone, a file or a catalog that shows in a tooltip as markup: styled,
// with its tags gone, or with a picture loaded in its place.
#include "Mac/Foundation/Views/PlainToolTip.hpp"

#include <gtest/gtest.h>

#include "tests/Support/Views/ToolTipAsShown.hpp"

namespace kelmora {
namespace {

TEST(PlainToolTip, ShowsEveryNameAsItStandsAndLeavesPlainTextAlone) {
  for (const char* name : {"<b>Ben</b>'s iPhone", "<img src=/usr/share/pixmaps/debian-logo.png> IMG_0001.JPG",
                           "<img src=\"x.png\">", "  <i>spaced</i>  out  ", "<p>two\nlines</p>",
                           "Pictures \u203a <font color=red>Wedding</font>", "a < b & c > d", "Anna's iPhone",
                           "a &amp; b", ""}) {
    const QString text = QString::fromUtf8(name);
    EXPECT_EQ(test::toolTipAsShown(plainToolTip(text)), text) << name;
    if (!Qt::mightBeRichText(text)) {
      EXPECT_EQ(plainToolTip(text), text) << "plain text is left as it is";
    }
  }
  EXPECT_NE(test::toolTipAsShown("<b>Ben</b>"), "<b>Ben</b>") << "the check sees markup rendered";
}

}  // namespace
}  // namespace kelmora
