// Guards the catalogue's own rules: a translation's placeholders filled in the right order and never
// past the arguments, CLDR plural categories per locale, and broken catalogue files refused.
#include "Shared/Text/StringCatalog.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "Shared/Text/CatalogFormat.hpp"

namespace kelmora {
namespace {

// An argument's own type decides how it is written, not the letters of the placeholder: the text
// argument given to "%lld" comes out as "text". The fixed "en_US" locale is what puts the commas
// into 1234567.
TEST(CatalogFormatTest, FillsPlaceholdersInOrderOrByPosition) {
  struct Case {
    const char* format;
    std::vector<CatalogArgument> arguments;
    const char* expected;
  };
  // Numbered placeholders count from 1, so "%2$lld of %1$lld" with 3 and 7 gives "7 of 3".
  // Whatever can't be filled is copied unchanged: a second "%lld" with one argument, position 3 of
  // one, position 0, the unknown "%q" and a lone "%" at the end. Only "%%" shrinks to a single
  // sign.
  const std::vector<Case> cases{
      {"%lld of %lld", {std::int64_t{3}, std::int64_t{7}}, "3 of 7"},
      {"%2$lld of %1$lld", {std::int64_t{3}, std::int64_t{7}}, "7 of 3"},
      {"%2$@ got %1$lld", {std::int64_t{4}, std::string("Anna")}, "Anna got 4"},
      {"%@ and %@", {std::string("a"), std::string("b")}, "a and b"},
      {"%d %ld %i", {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}}, "1 2 3"},
      {"100%% of %lld", {std::int64_t{1234567}}, "100% of 1,234,567"},
      {"%lld and %lld", {std::int64_t{1}}, "1 and %lld"},
      {"%3$@", {std::string("x")}, "%3$@"},
      {"%0$@ %q %", {std::string("x")}, "%0$@ %q %"},
      {"%lld", {std::string("text")}, "text"},
      {"plain", {std::int64_t{1}}, "plain"},
      {"\u201c%@\u201d", {std::string("IMG_1.HEIC")}, "\u201cIMG_1.HEIC\u201d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatCatalogText(c.format, c.arguments, "en_US"), c.expected) << c.format;
  }
}

TEST(CatalogFormatTest, IntegersFollowTheLocale) {
  EXPECT_EQ(formatLocalizedInteger(1234567, "de_DE"), "1.234.567");
  EXPECT_EQ(formatLocalizedInteger(-42, "en_US"), "-42");
  // One after the other on one thread: each call formats for its own locale.
  EXPECT_EQ(formatLocalizedInteger(1234567, "en_US"), "1,234,567");
  // German is asked for again right after English, so a formatter kept from the English call would
  // show up here as commas.
  EXPECT_EQ(formatLocalizedInteger(1234567, "de_DE"), "1.234.567");
}

// The returned text still holds its "%lld", because text() picks a variant and doesn't fill it in.
// That lets each expected string name the variant that was chosen.
TEST(StringCatalogTest, PicksThePluralVariantOfTheLocale) {
  auto table = StringCatalog::parseTable(R"({
    "n %lld": {"one": "one:%lld", "few": "few:%lld", "many": "many:%lld", "other": "other:%lld"},
    "plain": "just text"})");
  // Stops the test on a failed parse, since both catalogues below dereference the table.
  ASSERT_TRUE(table);
  const StringCatalog english("en_US", {*table});
  const StringCatalog polish("pl_PL", {*table});
  struct Case {
    std::int64_t count;
    const char* english;
    const char* polish;
  };
  // Polish uses "few" for 2 and again for 22, which ends in 2, but "many" for 0 and 5. English
  // knows only "one" and "other", so its catalogue passes over the "few" and "many" entries of the
  // same table.
  for (const Case& c : std::vector<Case>{{0, "other:%lld", "many:%lld"},
                                         {1, "one:%lld", "one:%lld"},
                                         {2, "other:%lld", "few:%lld"},
                                         {5, "other:%lld", "many:%lld"},
                                         {22, "other:%lld", "few:%lld"}}) {
    EXPECT_EQ(english.text("n %lld", c.count), c.english) << c.count;
    EXPECT_EQ(polish.text("n %lld", c.count), c.polish) << c.count;
  }
  // Without a count there is no category to work out, and "other" is the fallback. An entry that
  // is plain text ignores the count.
  EXPECT_EQ(english.text("n %lld"), "other:%lld");
  EXPECT_EQ(english.text("plain", 1), "just text");
}

TEST(StringCatalogTest, SearchesTablesInOrderAndMissingKeysReadAsThemselves) {
  // Key "a" stands in both tables and the first one wins, so the regional table must be passed
  // ahead of the general one. Key "b" is found only by going on to the second.
  const StringCatalog catalog("de_CH", {*StringCatalog::parseTable(R"({"a": "Schweiz"})"),
                                        *StringCatalog::parseTable(R"({"a": "Deutsch", "b": "nur de"})")});
  EXPECT_EQ(catalog.text("a"), "Schweiz");
  EXPECT_EQ(catalog.text("b"), "nur de");
  // A missing key comes back whole, placeholder included, even when a count is passed.
  EXPECT_EQ(catalog.text("missing.key %lld", 3), "missing.key %lld");
  EXPECT_FALSE(catalog.contains("missing.key"));
}

TEST(StringCatalogTest, RefusesMalformedTables) {
  // In turn: empty input, an array at the top, a number as a value, a plural entry without
  // "other", an "other" that isn't text, an unknown category name, and an object that is never
  // closed.
  for (const char* json : {"", "[]", R"({"a": 1})", R"({"a": {"one": "x"}})", R"({"a": {"other": 2}})",
                           R"({"a": {"single": "x", "other": "y"}})", R"({"a": "x")"}) {
    const auto table = StringCatalog::parseTable(json);
    // Must be fatal, because error() on the next line may only be read when there is no table.
    ASSERT_FALSE(table) << json;
    EXPECT_EQ(table.error(), StringCatalog::Error::malformed) << json;
  }
  // A file that can't be opened has its own error, apart from one whose content is wrong.
  EXPECT_EQ(StringCatalog::readTable("/nonexistent/strings/en.json").error(),
            StringCatalog::Error::unreadable);
}

TEST(StringCatalogTest, TableFilesGoFromTheLocaleToEnglish) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(StringCatalog::tableFileNames("de_CH"), (Names{"de_CH.json", "de.json", "en.json"}));
  // The hyphen becomes an underscore and the encoding after the dot is dropped, so this spelling
  // finds the same files as "de_CH".
  EXPECT_EQ(StringCatalog::tableFileNames("de-CH.UTF-8"), (Names{"de_CH.json", "de.json", "en.json"}));
  EXPECT_EQ(StringCatalog::tableFileNames("fr"), (Names{"fr.json", "en.json"}));
  // The fallback goes straight from the full name to the language, with no "en_US.json" between,
  // and "en.json" is listed once although it is both the language and the last resort.
  EXPECT_EQ(StringCatalog::tableFileNames("en_US_POSIX"), (Names{"en_US_POSIX.json", "en.json"}));
  EXPECT_EQ(StringCatalog::tableFileNames("C"), (Names{"en.json"}));
}

}  // namespace
}  // namespace kelmora
