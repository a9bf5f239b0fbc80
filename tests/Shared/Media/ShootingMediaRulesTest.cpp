// Guards the media file rules: RAW and video files recognised by extension in any letter case, Live
// Photo health judged on both files, and export names that never collide with an existing file.
#include "Shared/Media/ShootingMediaRules.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace ShootingMediaRules;

// Runs the media rules on plain names, flags and types, with no files on disk. Most rules are pure
// functions checked against tables: classifying by extension, splitting videos out of a
// comparison, judging an item's health, listing unreferenced originals and choosing an export
// name. The last test differs, because its gate remembers paths between calls and its steps must
// run in the order written. In the table here, only the text after the last dot counts, and a name
// that is just a dot and letters, or ends in a dot, has no extension.
TEST(ShootingMediaRules, ExtensionTests) {
  struct Case {
    const char* name;
    bool raw;
    bool video;
  };
  const Case cases[] = {
      {"a.CR3", true, false},    {"/x/y/b.rw2", true, false}, {"a.jpg", false, false},
      {"dng", false, false},     {"a.dng.txt", false, false}, {"IMG_0001.DNG", true, false},
      {"clip.MOV", false, true}, {"clip.M4V", false, true},   {"a.avi", false, false},
      {"a.mkv", false, false},   {".mov", false, false},      {"photo.", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isRawFilename(c.name), c.raw) << c.name;
    EXPECT_EQ(isVideoContainer(c.name), c.video) << c.name;
  }
  EXPECT_EQ(singleFileType("clip.M4V"), ShootingMediaType::video);
  EXPECT_EQ(singleFileType("a.heic"), std::nullopt);
  EXPECT_EQ(resolved(std::nullopt), ShootingMediaType::photo);
}

TEST(ShootingMediaRules, ComparisonSplitLeavesVideosOut) {
  using T = ShootingMediaType;
  const std::vector<T> items{T::photo, T::video, T::livePhoto, T::video};
  // The split is generic over the item and learns each type through the passed function; here the
  // items are the types themselves. Included items keep their input order, and a Live Photo stays
  // in.
  const auto split = comparisonSplit(items, [](T t) { return t; });
  EXPECT_EQ(split.included, (std::vector<T>{T::photo, T::livePhoto}));
  EXPECT_EQ(split.excludedVideos, 2);
  EXPECT_EQ(comparisonSplit(std::vector<T>{}, [](T t) { return t; }).excludedVideos, 0);
}

TEST(ShootingMediaRules, HealthAndPairedNameRepair) {
  using T = ShootingMediaType;
  struct Case {
    T type;
    bool primary, paired, thumbnail;
    AssetHealth expected;
  };
  // Going by the rows, the expected flags stand for primary lacking, paired lacking, thumbnail
  // lacking, and an original lacking. The paired file matters only for a Live Photo: a video
  // without one is healthy. A lacking thumbnail sets its own flag but not the last one, as the
  // fourth row shows.
  const Case cases[] = {
      {T::livePhoto, true, true, true, {false, false, false, false}},
      {T::livePhoto, true, false, true, {false, true, false, true}},
      {T::video, true, false, true, {false, false, false, false}},
      {T::photo, true, true, false, {false, false, true, false}},
      {T::photo, false, true, true, {true, false, false, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(health(c.type, c.primary, c.paired, c.thumbnail), c.expected);

  // The name is dropped only for a Live Photo with a non-empty name and a false last argument. An
  // empty name and the name on a plain photo come back as they were.
  EXPECT_EQ(repairedPairedName(T::livePhoto, "v.mov", true), "v.mov");
  EXPECT_EQ(repairedPairedName(T::livePhoto, "v.mov", false), std::nullopt);
  EXPECT_EQ(repairedPairedName(T::livePhoto, "", false), "");
  EXPECT_EQ(repairedPairedName(T::photo, "v.mov", false), "v.mov");
}

TEST(ShootingMediaRules, UnreferencedOriginalsSortByCodePoint) {
  // Names are matched with letter case, so "a.jpg" does not cover "A.jpg". Duplicates in the input
  // stay in the result.
  EXPECT_EQ(unreferencedOriginals({"b.jpg", "A.jpg", "a.jpg", "b.jpg"}, {"a.jpg"}),
            (std::vector<std::string>{"A.jpg", "b.jpg", "b.jpg"}));
  // An NFD name sorts by its composed form: "é" (U+00E9) after "z".
  EXPECT_EQ(unreferencedOriginals({"e\u0301.jpg", "z.jpg"}, {}),
            (std::vector<std::string>{"z.jpg", "e\u0301.jpg"}));
}

TEST(ShootingMediaRules, ExportFilenameNumbersAroundCollisions) {
  struct Case {
    const char* preferred;
    std::set<std::string> existing;
    const char* expected;
  };
  // Numbering starts at 2 and goes on past taken names, so with IMG.HEIC and IMG-2.HEIC present
  // the answer is IMG-3.HEIC. The number goes before the last extension only, and names that
  // differ in case do not collide.
  const Case cases[] = {
      {"IMG.HEIC", {"IMG.HEIC", "IMG-2.HEIC"}, "IMG-3.HEIC"},     {"IMG.HEIC", {"img.heic"}, "IMG.HEIC"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar-2.gz"}, {"photo", {"photo"}, "photo-2"},
      {"photo.jpg", {"photo.jpg", "photo-2.jpg"}, "photo-3.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(exportFilename(c.preferred, c.existing), c.expected) << c.preferred;
}

TEST(ShootingMediaRules, MissingOriginalGate) {
  MissingOriginalGate gate;
  // The first report of a path returns true and a repeat returns false, so a caller can react once
  // per path. The path stays blocked from loading until it is noted present or the gate is reset.
  EXPECT_TRUE(gate.noteMissing("/a"));
  EXPECT_FALSE(gate.noteMissing("/a"));
  EXPECT_FALSE(gate.shouldLoad("/a"));
  gate.notePresent("/a");
  EXPECT_TRUE(gate.shouldLoad("/a"));
  gate.noteMissing("/b");
  gate.reset();
  EXPECT_TRUE(gate.shouldLoad("/b"));
}

}  // namespace
}  // namespace kelmora
