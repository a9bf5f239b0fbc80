// Guards against text rules that split what a reader sees as one character, miss Unicode white space
// or compare canonically equal names as different.
#include "Shared/Text/UnicodeText.hpp"

#include "Shared/Text/TextCollator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kelmora {
namespace {

// Three emoji of 4 bytes each, held together by two zero width joiners of 3 bytes each: 18 bytes
// that a reader sees as one character. The byte cap test depends on this length.
const std::string kFamily =
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 👨‍👩‍👧
// A flag is a pair of regional indicators, so two flags in a row are four code points that must be
// split after the second.
const std::string kGermany = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";                 // 🇩🇪
const std::string kFrance = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";                  // 🇫🇷
// The second code point is a skin tone modifier, which belongs to the thumb before it.
const std::string kThumbDark = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBF";               // 👍🏿
// Three bytes here against two in the composed form below; the two are canonically equal but
// differ as bytes.
const std::string kEAcuteDecomposed = "e\xCC\x81";                               // e + U+0301
const std::string kEAcuteComposed = "\xC3\xA9";                                  // é

TEST(UnicodeTextTest, TrimsUnicodeWhiteSpaceAndLineBreaksOnly) {
  struct Case {
    std::string input;
    std::string both;
    std::string spacesOnly;
  };
  // The narrower trim stops at the first line break it meets: "\n\r a\nb \r\n" stays whole, and "
  // \n " shrinks to "\n". It still removes U+2028, but not U+0085. Line breaks inside the text
  // survive both trims.
  const Case cases[] = {
      {" \t a b \t ", "a b", "a b"},
      {"\n\r a\nb \r\n", "a\nb", "\n\r a\nb \r\n"},
      {"\xC2\xA0x\xE3\x80\x80", "x", "x"},          // NBSP, ideographic space
      {"\xE2\x80\xA8x\xC2\x85", "x", "x\xC2\x85"},  // U+2028 (Zl), U+0085 (NEL)
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // ZWSP stays
      {" \xFF ", "\xFF", "\xFF"},  // broken bytes are kept
      {" \n ", "", "\n"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimmingWhitespaceAndNewlines(c.input), c.both) << c.input;
    EXPECT_EQ(trimmingWhitespace(c.input), c.spacesOnly) << c.input;
  }
}

TEST(UnicodeTextTest, NormalisesBetweenComposedAndDecomposedForms) {
  EXPECT_EQ(normalizedNFC("Caf" + kEAcuteDecomposed), "Caf" + kEAcuteComposed);
  EXPECT_EQ(normalizedNFD("Caf" + kEAcuteComposed), "Caf" + kEAcuteDecomposed);
  // Three separate jamo must join into one syllable, not just a letter with its accent.
  EXPECT_EQ(normalizedNFC("\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"), "\xED\x95\x9C");  // Hangul jamo -> 한
  EXPECT_EQ(normalizedNFC("plain"), "plain");
}

TEST(UnicodeTextTest, CaseMappingIsFullAndLocaleIndependent) {
  // The literal is split because a hex escape takes in every hex digit that follows, so an "E"
  // directly after \x9F would become part of the escape. The sharp s folds to "ss", which is why a
  // mapping of one character to one character isn't enough.
  EXPECT_EQ(caseFolded("Stra\xC3\x9F"
                       "E"),
            "strasse");
  EXPECT_EQ(uppercased("stra\xC3\x9F"
                       "e"),
            "STRASSE");
  EXPECT_EQ(lowercased("IMG_0042.JPG"), "img_0042.jpg");
  // An explicit length is needed because the text holds a zero byte, where a plain literal would
  // end. The characters @, [, ` and { sit directly beside the ASCII letter ranges, so a range
  // check off by one would change them.
  EXPECT_EQ(lowercased(std::string_view("A\0Z@[`{", 8)), std::string_view("a\0z@[`{", 8));
  EXPECT_EQ(lowercased("\xC4\xB0stanbul"), "i\xCC\x87stanbul");  // İ -> i + combining dot, not dotless
  EXPECT_EQ(lowercased("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"),
            "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");  // final sigma

  // Upper-case "SS" and a sharp s are equal only if both sides are folded in full before they are
  // compared.
  EXPECT_TRUE(equalsCaseInsensitive("STRASSE",
                                    "stra\xC3\x9F"
                                    "e"));
  EXPECT_TRUE(equalsCaseInsensitive("Gruppe", "gRUPPE"));
  EXPECT_FALSE(equalsCaseInsensitive("Gruppe", "Gruppen"));
  // Comparing raw bytes would give the opposite answer, as every ASCII capital sorts before the
  // small letters.
  EXPECT_EQ(compareCaseInsensitive("apple", "Banana"), std::weak_ordering::less);
  EXPECT_EQ(compareCaseInsensitive("b", "A"), std::weak_ordering::greater);
}

TEST(UnicodeTextTest, GraphemeCutsKeepEmojiFlagsAndCombiningMarksWhole) {
  struct Case {
    std::string text;
    std::size_t count;
    std::size_t cutTo;
    std::string cut;
  };
  // Each row gives the number of clusters, the number to keep and the text that remains. Asking
  // for more than there is returns the whole text, and asking for 0 returns nothing. A carriage
  // return with its line feed counts as one.
  const Case cases[] = {
      {kFamily, 1, 1, kFamily},
      {"a" + kFamily + "b", 3, 2, "a" + kFamily},
      {kGermany + kFrance, 2, 1, kGermany},
      {kThumbDark + "!", 2, 1, kThumbDark},
      {kEAcuteDecomposed + "x", 2, 1, kEAcuteDecomposed},
      {"e\xCC\x81\xCC\xA3z", 2, 1, "e\xCC\x81\xCC\xA3"},  // two combining marks
      {"\r\n", 1, 1, "\r\n"},
      {"abc", 3, 5, "abc"},
      {"abc", 3, 0, ""},
      {"", 0, 3, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(graphemeClusterCount(c.text), c.count) << c.text;
    EXPECT_EQ(prefixGraphemeClusters(c.text, c.cutTo), c.cut) << c.text;
  }
}

TEST(UnicodeTextTest, ByteCapCutsOnGraphemeBoundaries) {
  // The whole text is 2 + 18 + 1 = 21 bytes. A cap of 20 drops only the "c"; a cap of 19 can't
  // hold the family, so the cut falls back to "ab", as it does at 3.
  const std::string text = "ab" + kFamily + "c";  // kFamily is 18 bytes
  EXPECT_EQ(prefixUtf8Bytes(text, 100), text);
  EXPECT_EQ(prefixUtf8Bytes(text, 21), text);
  EXPECT_EQ(prefixUtf8Bytes(text, 20), "ab" + kFamily);
  EXPECT_EQ(prefixUtf8Bytes(text, 19), "ab");
  EXPECT_EQ(prefixUtf8Bytes(text, 3), "ab");
  EXPECT_EQ(prefixUtf8Bytes(kEAcuteDecomposed + kEAcuteDecomposed, 4), kEAcuteDecomposed);
  // Two bytes would hold the "e" and half of its accent. The cluster doesn't fit, so nothing is
  // kept, not even the bare letter.
  EXPECT_EQ(prefixUtf8Bytes(kEAcuteDecomposed, 2), "");
}

TEST(UnicodeTextTest, Utf8Validity) {
  EXPECT_TRUE(isValidUtf8("plain " + kFamily));
  // In turn: a byte that never occurs in UTF-8, a sequence cut short, an overlong form of "/", an
  // encoded surrogate, and a code point above U+10FFFF.
  for (const char* broken : {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    EXPECT_FALSE(isValidUtf8(broken)) << broken;
  }
}

TEST(TextCollatorTest, OrdersByLocaleStrengthAndNumbers) {
  // Takes the words by value, so each collator sorts its own copy and the shared list keeps its
  // starting order.
  const auto sorted = [](const TextCollator& collator, std::vector<std::string> words) {
    std::sort(words.begin(), words.end(), [&](const auto& a, const auto& b) { return collator.less(a, b); });
    return words;
  };
  // German places ä beside "a", while Swedish treats it as a letter of its own after "z".
  const std::vector<std::string> words = {"z", "\xC3\xA4", "a", "b"};  // ä
  EXPECT_EQ(sorted(TextCollator("de_DE"), words), (std::vector<std::string>{"a", "\xC3\xA4", "b", "z"}));
  EXPECT_EQ(sorted(TextCollator("sv_SE"), words), (std::vector<std::string>{"a", "b", "z", "\xC3\xA4"}));

  // With numeric ordering the digits are compared as the numbers 2 and 10. Without it "1" sorts
  // before "2", so "photo 10" comes first.
  const TextCollator numeric("en", {.numeric = true});
  EXPECT_TRUE(numeric.less("photo 2", "photo 10"));
  EXPECT_FALSE(TextCollator("en").less("photo 2", "photo 10"));

  // At this strength a difference in case is ignored, while a difference in accent still counts.
  const TextCollator ignoringCase("en", {.strength = CollationStrength::accents});
  EXPECT_EQ(ignoringCase.compare("Gruppe", "gruppe"), std::weak_ordering::equivalent);
  EXPECT_NE(ignoringCase.compare("Cafe", "Caf" + kEAcuteComposed), std::weak_ordering::equivalent);
  // Composed and decomposed spellings must compare equal even under the default options.
  EXPECT_EQ(TextCollator("en").compare("Caf" + kEAcuteComposed, "Caf" + kEAcuteDecomposed),
            std::weak_ordering::equivalent);
}

}  // namespace
}  // namespace kelmora
