// Guards against edits the user never knew of: the mouse wheel, on its way down the inspector to
// Image Information, set Shadows to -75 and Edit > Undo knew nothing of it (Ctrl+Z undid an earlier
// reject instead). Through the real inspector over the assembled workspace and the real store: the
// wheel scrolls the panel unless the user chose a control, and every key or wheel step of a develop or
// white-balance slider is stored at once as one undo step named after what changed.
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <functional>

#include "Mac/Crop/ShootingCropSession.hpp"
#include "Mac/Develop/Views/ShootingRenderedBalanceSection.hpp"
#include "Mac/Develop/Views/ShootingWhiteBalanceSection.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Viewer/Views/ShootingDevelopInspector.hpp"
#include "Mac/Viewer/Views/ShootingInspectorAdjustments.hpp"
#include "Mac/Viewer/Views/ShootingPhotoWhiteBalanceSection.hpp"
#include "tests/Mac/Viewer/Views/ShootingInspectorHarness.hpp"

namespace kelmora {
namespace {

constexpr std::size_t kShadows = 3;

class ShootingInspectorInputTest : public test::ShootingInspectorHarness {
 protected:
  // The photos (shown name, pixels) in the opened shooting and the inspector on the adjustments page.
  void openOn(std::initializer_list<std::pair<const char*, const char*>> photos) {
    for (const auto& [shown, file] : photos) commit(shown, fixtures.twoTone(file));
    ASSERT_TRUE(open());
    build();
    // Short enough that the adjustments page scrolls.
    window->resize(320, 420);
    inspector->resize(320, 420);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    inspector->cropSession().choosePane(ShootingInspectorPane::adjustments);
    select(photos.begin()->first);
  }

  // Wheel notches (120 each, negative scrolls down) over the middle of `widget`, as the mouse sends them.
  static void wheel(QWidget* widget, int notches) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
  }

  QScrollBar* panelScroll() { return inspector->findChild<QScrollArea*>()->verticalScrollBar(); }
  ShootingDevelopInspector& develop() { return *inspector->adjustmentsPage()->develop(); }
  ShootingPhotoWhiteBalanceSection& balance() { return *inspector->adjustmentsPage()->whiteBalance(); }
  std::optional<ShootingDevelopSettings> storedDevelop(const std::string& name) {
    return store->edits().developSettings(placed.sessionID, ids.at(name));
  }
  std::optional<LiveShootingSession> shooting() { return store->session(placed.sessionID); }
};

TEST_F(ShootingInspectorInputTest, TheWheelScrollsThePanelOverSlidersAndMovesOnlyTheChosenOne) {
  openOn({{"photo.jpg", "photo.jpg"}});
  QSlider* shadows = develop().sliders()[kShadows].slider;
  ASSERT_GT(panelScroll()->maximum(), 0) << "the panel must be taller than its column";
  ASSERT_FALSE(shadows->hasFocus());

  wheel(shadows, -3);
  settle();
  EXPECT_EQ(shadows->value(), 0);
  EXPECT_DOUBLE_EQ(develop().draft().shadows, 0);
  EXPECT_GT(panelScroll()->value(), 0) << "the panel scrolled instead";
  EXPECT_FALSE(storedDevelop("photo.jpg"));
  EXPECT_FALSE(undo->canUndo());

  // Chosen (by Tab or a click), the slider takes the wheel: each notch is stored and undoable.
  shadows->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(shadows->hasFocus());
  const int scrolled = panelScroll()->value();
  wheel(shadows, 1);
  settle();
  EXPECT_EQ(panelScroll()->value(), scrolled);
  ASSERT_NE(shadows->value(), 0);
  ASSERT_TRUE(storedDevelop("photo.jpg"));
  EXPECT_DOUBLE_EQ(storedDevelop("photo.jpg")->shadows, shadows->value());
  EXPECT_EQ(undo->undoActionName(), L::text("undo.develop"));
  undo->undo();
  settle();
  EXPECT_FALSE(storedDevelop("photo.jpg"));
  EXPECT_EQ(shadows->value(), 0);
  EXPECT_FALSE(undo->canUndo());
}

// A key step on each kind of slider the page edits: stored at once, one undo step of its own name, and
// undone to the value before.
TEST_F(ShootingInspectorInputTest, AKeyStepOnAnySliderIsStoredAsOneUndoStep) {
  struct Case {
    const char* name;  // decides the white-balance surface
    // Makes the slider editable and returns it.
    std::function<QSlider*()> slider;
    // The stored value the slider edits; none while nothing is stored.
    std::function<std::optional<double>()> stored;
    const char* undoKey;
    std::optional<double> before;  // stored before the key, after the set-up
  };
  const Case cases[] = {
      {"exposure.jpg", [this] { return develop().sliders()[0].slider; },
       [this]() -> std::optional<double> {
         const auto s = storedDevelop("exposure.jpg");
         return s ? std::optional(s->exposure) : std::nullopt;
       },
       "undo.develop", std::nullopt},
      {"raw.dng",
       [this] {
         balance().inheritCheckBox()->click();  // an override of the photo's own
         settle();
         balance().rawSection()->secondChoice()->click();  // manual: the sliders take input
         settle();
         return balance().rawSection()->temperatureSlider();
       },
       [this]() -> std::optional<double> {
         const auto s = shooting();
         if (!s || !s->whiteBalanceOverrides || !s->whiteBalanceOverrides->contains(ids.at("raw.dng")))
           return std::nullopt;
         return s->whiteBalanceOverrides->at(ids.at("raw.dng")).temperatureKelvin;
       },
       "undo.whiteBalance", ShootingWhiteBalance::manualDefault().temperatureKelvin},
      {"shift.jpg",
       [this] {
         balance().inheritCheckBox()->click();
         settle();
         return balance().renderedSection()->temperatureSlider();
       },
       [this]() -> std::optional<double> {
         const auto s = shooting();
         if (!s || !s->renderedWhiteBalanceOverrides ||
             !s->renderedWhiteBalanceOverrides->contains(ids.at("shift.jpg")))
           return std::nullopt;
         return s->renderedWhiteBalanceOverrides->at(ids.at("shift.jpg")).temperatureShift;
       },
       "undo.whiteBalance", 0},
  };
  openOn({{"exposure.jpg", "exposure.jpg"}, {"raw.dng", "raw.jpg"}, {"shift.jpg", "shift.jpg"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    select(c.name);
    QSlider* slider = c.slider();
    settle();
    ASSERT_TRUE(slider->isEnabled());
    ASSERT_EQ(c.stored(), c.before);
    const int position = slider->value();
    slider->setFocus(Qt::TabFocusReason);
    QTest::keyClick(slider, Qt::Key_Right);
    settle();
    EXPECT_EQ(slider->value(), position + 1);
    ASSERT_TRUE(c.stored());
    EXPECT_NE(c.stored(), c.before);
    EXPECT_EQ(undo->undoActionName(), L::text(c.undoKey));
    undo->undo();
    settle();
    EXPECT_EQ(c.stored(), c.before);
    EXPECT_EQ(slider->value(), position);
  }
}

}  // namespace
}  // namespace kelmora
