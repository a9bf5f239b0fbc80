// Guards where a camera download lands: a subfolder from the phone must never lead outside the
// destination, a name from the camera must stay one file directly in it, and a file already there, or one
// that appears meanwhile, must never be replaced.
#include "Mac/CameraTransfer/CameraDownloadNaming.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Platform/FileSystem/FileSystem.hpp"
#include "tests/Support/FileSystem/TempDir.hpp"

namespace kelmora {
namespace {

using namespace CameraDownloadNaming;
using std::nullopt;

TEST(CameraDownloadNaming, DestinationIdentifierAndSubfolder) {
  // Surrounding whitespace is trimmed before the check, so a trailing newline does no harm, but
  // the rest must be a UUID.
  EXPECT_TRUE(destinationIdentifier(" 6F1C7E0A-8D2B-4F3E-9A51-0B2C3D4E5F60\n"));
  EXPECT_FALSE(destinationIdentifier("Pictures"));
  EXPECT_FALSE(destinationIdentifier(""));

  // A refused name gives the same empty result as no request, so a caller cannot tell them apart.
  // Outer whitespace is trimmed, while a line break inside, a separator, or two dots anywhere
  // refuse the whole name instead of being repaired.
  const struct {
    std::optional<std::string> requested;
    std::optional<std::string> expected;
  } cases[] = {
      {nullopt, nullopt},       {"", nullopt},     {"  \n", nullopt},   {" Day 1 ", "Day 1"},
      {"../x", nullopt},        {"a/b", nullopt},  {"..", nullopt},     {".", nullopt},
      {"a..b", nullopt},        {"a\\b", nullopt}, {"Day\n1", nullopt}, {std::string(256, 'a'), nullopt},
      {"Hochzeit", "Hochzeit"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(subfolder(c.requested), c.expected) << c.requested.value_or("(none)");
  }
}

// Unlike a subfolder, a bad file name is repaired: "Day/1_" before IMG_7.HEIC becomes
// Day_1_IMG_7.HEIC, with an underscore for the separator. A missing name and ".." each get a fixed
// replacement.
TEST(CameraDownloadNaming, TheFirstCandidateIsThePrefixAndTheCameraNameAsOneSafeName) {
  const struct {
    std::optional<std::string> prefix, name;
    const char* expected;
  } cases[] = {
      {nullopt, "IMG_1.MOV", "IMG_1.MOV"},
      {" Studio_ ", "IMG_0042.HEIC", "Studio_IMG_0042.HEIC"},
      {"Day/1_", "IMG_7.HEIC", "Day_1_IMG_7.HEIC"},
      {nullopt, nullopt, "photo.heic"},
      {nullopt, "..", "media.bin"},
      {nullopt, "a:b*c?.JPG", "a_b_c_.JPG"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firstCandidate(c.prefix, c.name), c.expected) << c.name.value_or("(none)");
  }
  // The name is 305 bytes long and must fit in 255 with its number. "-12.HEIC" takes 8 of them, so
  // the stem may keep at most 247; the cut must never reach the number or the extension.
  const std::string longName = std::string(300, 'x') + ".HEIC";
  const auto first = firstCandidate(nullopt, longName);
  const auto [stem, extension] = split(first);
  EXPECT_LE(candidate(stem, extension, 12).size(), 255u);
  EXPECT_TRUE(candidate(stem, extension, 12).ends_with("-12.HEIC"));
}

// Number 1 is the plain name, so the first suffix is -2. Without an extension no dot is added.
TEST(CameraDownloadNaming, CandidatesCountFromTwo) {
  EXPECT_EQ(candidate("IMG", "HEIC", 1), "IMG.HEIC");
  EXPECT_EQ(candidate("IMG", "HEIC", 2), "IMG-2.HEIC");
  EXPECT_EQ(candidate("CLIP", "", 2), "CLIP-2");
  // Only the last dot starts the extension, and a leading dot starts none, so .profile is all stem
  // and its number goes at the end.
  const auto [stem, extension] = split("archive.tar.gz");
  EXPECT_EQ(candidate(stem, extension, 3), "archive.tar-3.gz");
  const auto hidden = split(".profile");
  EXPECT_EQ(candidate(hidden.stem, hidden.extension, 2), ".profile-2");
}

TEST(CameraDownloadNaming, AMoveUnderTheRuleTakesTheNextFreeNameAndReplacesNothing) {
  test::TempDir dir{"camera-naming"};
  auto write = [](const std::filesystem::path& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // a move is tried.
    std::ofstream(path) << text;
  };
  write(dir / "Studio_IMG_0042.HEIC", "first");
  write(dir / "Studio_IMG_0042-2.HEIC", "second");
  write(dir / "download.tmp", "camera bytes");

  const auto [stem, extension] = split(firstCandidate("Studio_", "IMG_0042.HEIC"));
  // The candidate function supplies the names to try: numbers 1 and 2 are taken here, so the
  // download lands under number 3.
  auto moved = FileSystem::moveToUniqueName(dir / "download.tmp", dir.path(), stem, extension, candidate);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->filename(), "Studio_IMG_0042-3.HEIC");
  EXPECT_EQ(FileSystem::readTextFile(*moved).value_or(""), "camera bytes");
  // The result's name alone would not show an overwrite, so the contents of both older files are
  // read back as well.
  EXPECT_EQ(FileSystem::readTextFile(dir / "Studio_IMG_0042.HEIC").value_or(""), "first");
  EXPECT_EQ(FileSystem::readTextFile(dir / "Studio_IMG_0042-2.HEIC").value_or(""), "second");

  // A folder under the first name counts as taken too.
  std::filesystem::create_directory(dir / "CLIP");
  write(dir / "clip.tmp", "clip");
  moved = FileSystem::moveToUniqueName(dir / "clip.tmp", dir.path(), "CLIP", "", candidate);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->filename(), "CLIP-2");
}

}  // namespace
}  // namespace kelmora
