// Guards the attribute filter bar against a choice that touches another attribute's entry, a second
// value kept beside the first, "unassigned" not replacing a value, value titles that name a deleted
// value or count wrongly, and reset or edit buttons shown when they must not be.
#include "Mac/Workspace/Views/ShootingAttributeFilterBar.hpp"

#include <QPushButton>

#include <gtest/gtest.h>

#include "Mac/Foundation/L.hpp"
#include "Mac/Foundation/Views/ShootingAttributeDropdownField.hpp"

namespace kelmora {
namespace {

using Bar = ShootingAttributeFilterBar;
using Choice = LiveShootingAttributeFilterChoice;
using Choices = LiveShootingAttributeBrowseFilter::Choices;

// `gone` is deliberately absent from the attribute below and plays a deleted value. `other` and
// `anna` form a constraint on a different attribute.
const UUID look = UUID::random(), red = UUID::random(), blue = UUID::random(), gone = UUID::random();
const UUID other = UUID::random(), anna = UUID::random();
// Red is listed first but has sort order 1 and Blue has 0, so list order and sort order give
// different results.
const LiveShootingAttribute lookAttribute{
    look, "Look", 0, Date(), {{red, "Red", 1, Date(), {}}, {blue, "Blue", 0, Date(), {}}}, {}};

TEST(ShootingAttributeFilterBar, SelectionRule) {
  LiveShootingAttributeBrowseFilter base;
  // A constraint on another attribute is present in every case, so a choice that rebuilt the
  // filter from nothing would lose it and fail.
  base.set(other, anna);
  // Builds the whole filter for a given set of choices on `look`. It produces both the input and
  // the expected result, so the two can differ only in that attribute.
  const auto withLook = [&](Choices choices) {
    LiveShootingAttributeBrowseFilter f = base;
    f.set(look, choices);
    return f;
  };
  const struct Case {
    const char* name;
    Choices before;
    std::string id;
    // An empty set and no value are different answers: the first lifts the constraint and is
    // reported as a change.
    std::optional<Choices> after;  // none: nothing changes, onChange is not called
  } cases[] = {
      {"a value", {}, red.string(), Choices{Choice::value(red)}},
      {"the same value again: all", {Choice::value(red)}, red.string(), Choices{}},
      {"another value replaces it", {Choice::value(red)}, blue.string(), Choices{Choice::value(blue)}},
      {"unassigned replaces a value", {Choice::value(red)}, "unassigned", Choices{Choice::unassigned()}},
      {"unassigned again keeps it", {Choice::unassigned()}, "unassigned", Choices{Choice::unassigned()}},
      {"all", {Choice::value(red)}, "all", Choices{}},
      {"text that is no UUID", {Choice::value(red)}, "nonsense", std::nullopt},
  };
  // Choosing the value that is already set lifts the constraint, while choosing "unassigned" again
  // keeps it. Red followed by Blue leaves Blue alone, never both.
  for (const Case& c : cases) {
    const auto next = Bar::chosen(withLook(c.before), look, c.id);
    // Stops here on a mismatch, because the comparison below reads `c.after` and needs it to hold
    // a value.
    ASSERT_EQ(next.has_value(), c.after.has_value()) << c.name;
    if (!next) continue;
    EXPECT_EQ(*next, withLook(*c.after)) << c.name;
    EXPECT_EQ(next->choices(other), Choices{Choice::value(anna)}) << c.name << ": the other attribute stays";
  }
}

TEST(ShootingAttributeFilterBar, ValueTitlesAndOptions) {
  const std::string all = L::text("shooting.attributes.filter.all");
  const std::string unassigned = L::text("shooting.attributes.filter.unassigned");
  const struct Case {
    const char* name;
    Choices choices;
    // Only values that the attribute still has are counted: exactly one gives its name, any other
    // number gives the count. A deleted value beside Blue therefore reads "Blue", and a deleted
    // value alone reads "0".
    std::string title;
  } cases[] = {
      {"no constraint", {}, all},
      {"one value", {Choice::value(red)}, "Red"},
      {"unassigned", {Choice::unassigned()}, unassigned},
      {"two values set elsewhere", {Choice::value(red), Choice::value(blue)}, "2"},
      {"a deleted value alone", {Choice::value(gone)}, "0"},
      {"a deleted value beside one that resolves", {Choice::value(gone), Choice::value(blue)}, "Blue"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bar::filterValueTitle(lookAttribute, c.choices), c.title) << c.name;
  }
  const auto options = Bar::filterOptions(lookAttribute, {Choice::value(red), Choice::value(blue)});
  // Two fixed entries, all and unassigned, come before the two values of the attribute.
  ASSERT_EQ(options.size(), 4u);
  EXPECT_EQ(options[0], (ShootingAttributeDropdownOption{"all", all, false}));
  EXPECT_EQ(options[1], (ShootingAttributeDropdownOption{"unassigned", unassigned, false}));
  EXPECT_EQ(options[2], (ShootingAttributeDropdownOption{blue.string(), "Blue", true})) << "by sortOrder";
  EXPECT_EQ(options[3], (ShootingAttributeDropdownOption{red.string(), "Red", true}));
  // Without choices the "all" entry is the selected one, so the list does not open with nothing
  // marked.
  EXPECT_TRUE(Bar::filterOptions(lookAttribute, {})[0].isSelected);
  EXPECT_TRUE(Bar::filterOptions(lookAttribute, {Choice::unassigned()})[1].isSelected);
}

TEST(ShootingAttributeFilterBar, FieldsAndButtons) {
  std::vector<LiveShootingAttributeBrowseFilter> changes;
  int edits = 0;
  Bar bar({lookAttribute}, {}, {true, true, [&] { ++edits; }},
          [&](const LiveShootingAttributeBrowseFilter& f) { changes.push_back(f); });
  // A child widget reports itself visible only once its parent is shown, so the button checks need
  // this call.
  bar.show();
  ASSERT_EQ(bar.fields().size(), 1u);
  EXPECT_EQ(bar.fields()[0]->value().toStdString(), L::text("shooting.attributes.filter.all"));
  EXPECT_FALSE(bar.fields()[0]->emphasized());
  EXPECT_FALSE(bar.resetButton()->isVisible()) << "nothing to reset";
  EXPECT_TRUE(bar.editButton()->isVisible());
  bar.editButton()->click();
  EXPECT_EQ(edits, 1);

  auto* field = static_cast<ShootingAttributeDropdownField*>(bar.fields()[0]);
  // Acts as a pick from the dropdown. The bar reports the new filter through the callback, and the
  // test hands it back with setFilter, as the owner of the filter would.
  field->choose(red.string());
  ASSERT_EQ(changes.size(), 1u);
  bar.setFilter(changes.back());
  // The pointer is compared because the test goes on using `field`; rebuilt fields would leave it
  // dangling.
  EXPECT_EQ(bar.fields()[0], field) << "a new filter keeps the fields";
  EXPECT_TRUE(field->emphasized());
  EXPECT_EQ(field->value().toStdString(), "Red");
  EXPECT_TRUE(bar.resetButton()->isVisible());
  bar.resetButton()->click();
  // Reset reports a filter without any constraint.
  EXPECT_EQ(changes.back(), LiveShootingAttributeBrowseFilter::none());

  // Starts with the filter that has Red chosen, so there is something to reset and only the
  // switched-off option can hide the button.
  Bar plain({lookAttribute}, changes[0], {false, true, {}}, {});
  plain.show();
  EXPECT_FALSE(plain.resetButton()->isVisible()) << "not shown when showsReset is off";
  EXPECT_FALSE(plain.editButton()->isVisible()) << "no edit action";
}

}  // namespace
}  // namespace kelmora
