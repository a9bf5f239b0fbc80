// Guards the rules that decide whether an outside editor really changed a file and what to reload: a
// rewrite with equal stamps must not count, a replacement must, and deliveries must keep their spacing.
#include "Shared/Adobe/ShootingExternalEdit.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using Mode = ShootingExternalWatchMode;

// Both functions are called without an object, so each expectation depends on its arguments alone
// and the order of the lines doesn't matter.
TEST(ShootingExternalEdit, WatchModeAndDeliverySpacing) {
  // Kernel events need both flags. With either one false the answer is the timed fallback carrying
  // 2.0.
  EXPECT_EQ(ShootingExternalEdit::watchMode(true, true), (Mode{Mode::Kind::kernelEvents, 0}));
  EXPECT_EQ(ShootingExternalEdit::watchMode(true, false), (Mode{Mode::Kind::timedFallback, 2.0}));
  EXPECT_EQ(ShootingExternalEdit::watchMode(false, true), (Mode{Mode::Kind::timedFallback, 2.0}));
  // Equality looks at the number for the timed fallback, where 2.0 and 1.0 differ, but ignores it
  // for kernel events, where 1.0 equals 0.
  EXPECT_NE((Mode{Mode::Kind::timedFallback, 2.0}), (Mode{Mode::Kind::timedFallback, 1.0}));
  EXPECT_EQ((Mode{Mode::Kind::kernelEvents, 1.0}), (Mode{Mode::Kind::kernelEvents, 0}));

  const Date last = Date::fromSecondsSince1970(1'700'000'000.25);
  // The limit of 0.3 is inclusive and has to hold even though 0.3 has no exact binary form. The
  // row with -1.0 is a moment before the last delivery, as after a clock set back, and it delivers
  // nothing.
  const struct {
    double after;
    bool deliver;
  } spacing[] = {{0.29, false}, {0.3, true}, {0.31, true}, {-1.0, false}};
  for (const auto& s : spacing) {
    SCOPED_TRACE(s.after);
    EXPECT_EQ(ShootingExternalEdit::shouldDeliver(last, last.addingSeconds(s.after)), s.deliver);
  }
  // With no earlier delivery there is no spacing to keep, so the first one goes out at once.
  EXPECT_TRUE(ShootingExternalEdit::shouldDeliver(std::nullopt, last));
}

TEST(ShootingExternalEdit, ChangesAndRefreshPlans) {
  const ShootingFileStamp before{100.5, 10, 7};
  EXPECT_FALSE(ShootingExternalEdit::detectedChange("p", "/f", before, before));
  // A file that has no stamp now yields no change, rather than one with every flag set.
  EXPECT_FALSE(ShootingExternalEdit::detectedChange("p", "/f", before, std::nullopt));
  // Here only the third stamp field differs, 8 against 7, and only the third flag is set. The next
  // expectation changes the first two fields and gets the first two flags.
  EXPECT_EQ(ShootingExternalEdit::detectedChange("p", "/f", before, ShootingFileStamp{100.5, 10, 8}),
            (ShootingExternalChange{"p", "/f", false, false, true}));
  EXPECT_EQ(ShootingExternalEdit::detectedChange("p", "/f", before, ShootingFileStamp{101, 11, 7}),
            (ShootingExternalChange{"p", "/f", true, true, false}));

  // The flags of the plan build on one another. The first is set in all four calls, the second
  // needs the given ID to equal the change's "p", and the third needs that match and a true last
  // argument.
  const ShootingExternalChange change{"p", "/f", true, false, false};
  EXPECT_EQ(ShootingExternalEdit::refreshPlan(change, std::nullopt, true),
            (ShootingExternalRefreshPlan{"p", true, false, false}));
  EXPECT_EQ(ShootingExternalEdit::refreshPlan(change, "other", true),
            (ShootingExternalRefreshPlan{"p", true, false, false}));
  EXPECT_EQ(ShootingExternalEdit::refreshPlan(change, "p", false),
            (ShootingExternalRefreshPlan{"p", true, true, false}));
  EXPECT_EQ(ShootingExternalEdit::refreshPlan(change, "p", true),
            (ShootingExternalRefreshPlan{"p", true, true, true}));
}

TEST(ShootingExternalEdit, WatchingAgainStartsAfreshAndLateDeliveriesLeaveNoTrace) {
  ShootingExternalWatchTable table;
  table.watch("a", "/f", {1, 1, 1});
  table.noteDelivered("/f", Date::fromSecondsSince1970(5), {2, 2, 2});
  EXPECT_TRUE(table.files.at("/f").lastDelivered);
  // The table is keyed by path, so watching "/f" again replaces the entry of "a" instead of adding
  // a second. The delivery time must go too, or the new watch would inherit the old one's spacing.
  table.watch("b", "/f", {3, 3, 3});
  EXPECT_EQ(table.files.size(), 1u);
  EXPECT_EQ(table.files.at("/f"), (ShootingExternalWatchFile{"b", {3, 3, 3}, std::nullopt}));
  const auto before = table;
  // A delivery can be noted after its path has left the table. It must not create an entry, so the
  // whole table is compared.
  table.noteDelivered("/gone", Date::fromSecondsSince1970(6), {4, 4, 4});
  EXPECT_EQ(table, before);
}

}  // namespace
}  // namespace kelmora
