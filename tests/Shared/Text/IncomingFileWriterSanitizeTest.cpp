// Guards the name rules of received files against a cut that splits a character (the history could no
// longer be encoded), an extension lost or misread, a subfolder check fooled by ".." or a slash, a name
// whose shown extension is not its real one (a right-to-left override, zero-width characters), a
// received file or folder hidden from the user by a leading dot, and names that show as an empty row
// (Hangul fillers, the blank Braille pattern) or pass for a path (look-alike slashes and backslashes).
#include "Shared/Text/IncomingFileWriterSanitize.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "Shared/Identity/DeviceDisplayName.hpp"
#include "Shared/Text/UnicodeText.hpp"

namespace kelmora {
namespace {

namespace Sanitize = IncomingFileWriterSanitize;

TEST(IncomingFileWriterSanitize, LongNamesAreCutAtACharacterBoundaryKeepingTheExtension) {
  std::string letters;
  for (int i = 0; i < 200; ++i) letters += "\xC3\xA9";  // é, two bytes each
  const std::string withExtension = Sanitize::sanitizeFileName(letters + ".jpg");
  EXPECT_TRUE(isValidUtf8(withExtension));
  EXPECT_EQ(withExtension, letters.substr(0, 250) + ".jpg");

  const std::string bare = Sanitize::sanitizeFileName(letters);
  EXPECT_TRUE(isValidUtf8(bare));
  EXPECT_EQ(bare, letters.substr(0, 254));

  // The stem of a numbered name gives way to the tail, never the tail to the stem.
  const std::string stem = Sanitize::fittingStem(letters, "-10.HEIC");
  EXPECT_TRUE(isValidUtf8(stem));
  EXPECT_EQ(stem, letters.substr(0, 246));
}

TEST(IncomingFileWriterSanitize, ExtensionIsTheLastDotOfTheLastComponentOnly) {
  struct Case {
    const char* name;
    const char* extension;
    const char* withoutExtension;
  };
  const Case cases[] = {
      {"A.HEIC", "HEIC", "A"},
      {"a.tar.gz", "gz", "a.tar"},
      {"A", "", "A"},
      {".profile", "", ".profile"},
      {"A.", "", "A."},
      {"dir.d/file", "", "dir.d/file"},
      {"dir/.hidden.jpg", "jpg", "dir/.hidden"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sanitize::pathExtension(c.name), c.extension) << c.name;
    EXPECT_EQ(Sanitize::deletingPathExtension(c.name), c.withoutExtension) << c.name;
  }
}

// Names a phone gives that would read as something else, or that a file manager hides.
struct DisguisedName {
  const char* label;
  std::string given;
  std::string file;    // sanitizeFileName
  std::string folder;  // eventSubfolder's folder name; empty: refused
};

void PrintTo(const DisguisedName& c, std::ostream* out) {
  *out << c.label;
}

class DisguisedNames : public ::testing::TestWithParam<DisguisedName> {};

TEST_P(DisguisedNames, AreCleanedInFileAndFolderNames) {
  const auto& c = GetParam();
  EXPECT_EQ(Sanitize::sanitizeFileName(c.given), c.file);
  const auto folder = Sanitize::eventSubfolder(c.given);
  if (c.folder.empty()) {
    EXPECT_EQ(folder, Sanitize::EventSubfolder::rejected());
  } else {
    EXPECT_EQ(folder, Sanitize::EventSubfolder::folder(c.folder));
  }
}

INSTANTIATE_TEST_SUITE_P(
    IncomingFileWriterSanitize, DisguisedNames,
    ::testing::Values(
        // "\u202E" (right-to-left override) makes "photo\u202Egpj.exe" read as "photoexe.jpg".
        DisguisedName{"rightToLeftOverride", "photo\u202Egpj.exe", "photo_gpj.exe", "photo_gpj.exe"},
        DisguisedName{"bidiEmbeddingAndIsolates", "a\u202Ab\u2066c\u2069.jpg", "a_b_c_.jpg", "a_b_c_.jpg"},
        DisguisedName{"zeroWidthCharacters", "IMG\u200B_\u200D1\uFEFF.HEIC", "IMG___1_.HEIC",
                      "IMG___1_.HEIC"},
        DisguisedName{"c1Control", "a\u0085b\u009B.jpg", "a_b_.jpg", "a_b_.jpg"},
        // ASCII controls stay refused in a folder name, as before.
        DisguisedName{"asciiControl", "a\tb.jpg", "a_b.jpg", ""},
        DisguisedName{"leadingDot", ".hidden.jpg", "_hidden.jpg", "_hidden.jpg"},
        DisguisedName{"leadingDots", "..x", "__x", "__x"},
        DisguisedName{"innerDotsStay", "a..b.jpg", "a..b.jpg", "a..b.jpg"},
        DisguisedName{"onlyFormatCharacters", "\u200E\u200F", "__", "__"},
        // A joiner inside an emoji sequence only draws one picture of several; between letters it goes.
        DisguisedName{"joinerInsideEmojiStays", "\U0001F468\u200D\U0001F469\uFE0F\u200D\U0001F467.jpg",
                      "\U0001F468\u200D\U0001F469\uFE0F\u200D\U0001F467.jpg",
                      "\U0001F468\u200D\U0001F469\uFE0F\u200D\U0001F467.jpg"},
        DisguisedName{"joinerBesideLetterGoes", "\U0001F468\u200Da.jpg", "\U0001F468_a.jpg",
                      "\U0001F468_a.jpg"},
        // Separators that draw one name on two lines, and slashes that make it read as a path.
        DisguisedName{"lineSeparator", "a\u2028b.jpg", "a_b.jpg", "a_b.jpg"},
        DisguisedName{"paragraphSeparator", "a\u2029b.jpg", "a_b.jpg", "a_b.jpg"},
        DisguisedName{"divisionSlash", "a \u2215 b.jpg", "a _ b.jpg", "a _ b.jpg"},
        DisguisedName{"fractionSlash", "a\u2044b.jpg", "a_b.jpg", "a_b.jpg"},
        DisguisedName{"fullwidthSolidus", "a\uFF0Fb.jpg", "a_b.jpg", "a_b.jpg"},
        // One spelling of a name: a decomposed accent is composed, as the other spelling already is.
        DisguisedName{"decomposedAccent", "cafe\u0301.jpg", "caf\u00E9.jpg", "caf\u00E9.jpg"},
        DisguisedName{"composedAccentStays", "caf\u00E9.jpg", "caf\u00E9.jpg", "caf\u00E9.jpg"}),
    [](const auto& info) { return std::string(info.param.label); });

// What a name a phone gives becomes as a received file's name, as an event folder's name, and as the
// phone's own name on screen: never an empty-looking row, never a name that reads as a path, and the
// names other systems reserve (CON, PRN, ...) treated alike by both rules.
TEST(IncomingFileWriterSanitize, NamesThatLookBlankOrLikeAPathAreNeitherShownNorSavedSo) {
  struct Case {
    const char* label;
    std::string given;
    std::string file;                   // sanitizeFileName
    std::optional<std::string> folder;  // eventSubfolder's folder name; none: no subfolder
    std::string shown;                  // DeviceDisplayName::sanitized
  };
  const Case cases[] = {
      {"hangulFiller", "\u3164", "media.bin", std::nullopt, "iPhone"},
      {"hangulFillers", "\u3164\u3164\u3164", "media.bin", std::nullopt, "iPhone"},
      {"halfwidthHangulFiller", "\uFFA0", "media.bin", std::nullopt, "iPhone"},
      {"choseongAndJungseongFillers", "\u115F\u1160", "media.bin", std::nullopt, "iPhone"},
      {"blankBraille", "\u2800\u2800", "media.bin", std::nullopt, "iPhone"},
      {"fillersAndSpaces", " \u3164 \u2800 ", "media.bin", std::nullopt, "iPhone"},
      {"combiningGraphemeJoiner", "\u034F", "media.bin", std::nullopt, "iPhone"},
      {"khmerInvisibleVowels", "\u17B4\u17B5", "media.bin", std::nullopt, "iPhone"},
      // A filler before an extension makes ".jpg" look like a hidden file, or a name look like another.
      {"fillerBeforeExtension", "\u3164.jpg", "_.jpg", "_.jpg", ".jpg"},
      {"fillerInsideName", "Ann\u2800Lee", "Ann_Lee", "Ann_Lee", "Ann_Lee"},
      {"fillerAroundName", "\u3164Ann\u3164", "_Ann_", "_Ann_", "Ann"},
      // Slashes and backslashes that only look like one.
      {"bigSolidus", "a\u29F8b.jpg", "a_b.jpg", "a_b.jpg", "a\u29F8b.jpg"},
      {"boxDiagonal", "2024\u2571Wedding", "2024_Wedding", "2024_Wedding", "2024\u2571Wedding"},
      {"reverseSolidusOperator", "a\u29F5b", "a_b", "a_b", "a\u29F5b"},
      {"smallReverseSolidus", "a\uFE68b", "a_b", "a_b", "a\uFE68b"},
      {"fullwidthReverseSolidus", "a\uFF3Cb", "a_b", "a_b", "a\uFF3Cb"},
      {"setMinus", "a\u2216b", "a_b", "a_b", "a\u2216b"},
      {"lookalikesToClimbOut", "\u2025\u29F8etc\u29F8passwd", "\u2025_etc_passwd", "\u2025_etc_passwd",
       "\u2025\u29F8etc\u29F8passwd"},
      // Names some other systems reserve are plain names here, alike for files and folders.
      {"reservedCON", "CON", "CON", "CON", "CON"},
      {"reservedPRN", "PRN", "PRN", "PRN", "PRN"},
      {"reservedLowerPrn", "prn", "prn", "prn", "prn"},
      // What must stay: Korean text, Braille that draws dots, variation selectors of emoji.
      {"koreanStays", "\uD55C\uAE00", "\uD55C\uAE00", "\uD55C\uAE00", "\uD55C\uAE00"},
      {"brailleDotsStay", "\u2801\u2803", "\u2801\u2803", "\u2801\u2803", "\u2801\u2803"},
      {"emojiSelectorStays", "\u2764\uFE0F", "\u2764\uFE0F", "\u2764\uFE0F", "\u2764\uFE0F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Sanitize::sanitizeFileName(c.given), c.file);
    EXPECT_EQ(Sanitize::eventSubfolder(c.given),
              c.folder ? Sanitize::EventSubfolder::folder(*c.folder) : Sanitize::EventSubfolder::none());
    EXPECT_EQ(DeviceDisplayName::sanitized(c.given), c.shown);
    EXPECT_EQ(DeviceDisplayName::isUserFacing(c.given), c.shown != "iPhone");
  }
}

TEST(IncomingFileWriterSanitize, DirectChildIsJudgedOnTheNormalisedPaths) {
  struct Case {
    const char* child;
    const char* parent;
    bool direct;
  };
  const Case cases[] = {
      {"/a/b", "/a", true}, {"/a/b/", "/a/", true}, {"/a/x/../b", "/a", true}, {"/a/b/c", "/a", false},
      {"/a", "/a", false},  {"/a/..", "/a", false}, {"/a/./", "/a", false},    {"/ab", "/a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sanitize::isDirectChild(c.child, c.parent), c.direct) << c.child << " in " << c.parent;
  }
}

}  // namespace
}  // namespace kelmora
