// Guards the name rules of received files against a cut that splits a character (the history could no
// longer be encoded), an extension lost or misread, and a subfolder check fooled by ".." or a slash.
#include "Shared/Text/IncomingFileWriterSanitize.hpp"

#include <gtest/gtest.h>

#include <string>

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
