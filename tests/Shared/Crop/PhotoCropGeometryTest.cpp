// Guards the crop record: normalisation that keeps a usable crop from any input, the full-frame rule
// that stores no crop, the strict JSON form and its aspect-lock object, and the cache token.
#include "Shared/Crop/PhotoCropGeometry.hpp"

#include "Shared/Json/JsonCoding.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelmora {
namespace {

// Each test builds a crop through the short helper below or decodes one from JSON, then checks a
// single step: normalising, deciding whether to store, reading and writing, or forming the token.
// The two tables keep their inputs next to the expected results, and the row name is printed on
// failure. The tests share no mutable state, so they can run in any order.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Angle and turns default to zero and no lock is passed, so a test that needs a lock sets the
// field afterwards.
PhotoCropGeometry crop(double l, double t, double r, double b, double angle = 0, std::int64_t turns = 0) {
  return PhotoCropGeometry::edges(l, t, r, b, angle, turns);
}

TEST(PhotoCropGeometry, Normalized) {
  struct Case {
    const char* name;
    PhotoCropGeometry in;
    PhotoCropGeometry out;
  };
  // Edges keep a gap of at least 0.01. Left 0.995 is first held to 0.99, leaving room for right at
  // 1.0; top 0.6 with bottom 0.2 keeps the top and moves the bottom to 0.61. Turns wrap into 0 to
  // 3, so -1 becomes 3 and 5 becomes 1.
  const Case cases[] = {
      {"non-finite edges", crop(kNaN, -0.2, kInf, 0.3), crop(0, 0, 1, 0.3)},
      {"left past right", crop(0.995, 0, 0.5, 1), crop(0.99, 0, 1.0, 1)},
      {"bottom above top", crop(0, 0.6, 1, 0.2), crop(0, 0.6, 1, 0.61)},
      {"angle too large", crop(0, 0, 1, 1, 60), crop(0, 0, 1, 1, 45)},
      {"angle too small", crop(0, 0, 1, 1, -90), crop(0, 0, 1, 1, -45)},
      {"angle NaN", crop(0, 0, 1, 1, kNaN), crop(0, 0, 1, 1, 0)},
      {"turns -1", crop(0, 0, 1, 1, 0, -1), crop(0, 0, 1, 1, 0, 3)},
      {"turns 5", crop(0, 0, 1, 1, 0, 5), crop(0, 0, 1, 1, 0, 1)},
  };
  for (const auto& c : cases) {
    const auto n = c.in.normalized();
    // Edges get a few rounding steps of tolerance because sums such as 0.6 + 0.01 need not equal
    // the literal exactly.
    EXPECT_DOUBLE_EQ(n.left, c.out.left) << c.name;
    EXPECT_DOUBLE_EQ(n.top, c.out.top) << c.name;
    EXPECT_DOUBLE_EQ(n.right, c.out.right) << c.name;
    EXPECT_DOUBLE_EQ(n.bottom, c.out.bottom) << c.name;
    EXPECT_EQ(n.angleDegrees, c.out.angleDegrees) << c.name;
    EXPECT_EQ(n.rotationQuarterTurns, c.out.rotationQuarterTurns) << c.name;
    EXPECT_TRUE(n.isFinite()) << c.name;
  }
}

TEST(PhotoCropGeometry, StoredDropsFullFrame) {
  auto full = crop(0, 0, 1, 1);
  full.aspectLock = CropAspectLock::original();
  EXPECT_FALSE(PhotoCropGeometry::stored(full)) << "whatever the lock";
  auto tilted = full;
  tilted.angleDegrees = 0.5;
  // Half a degree of tilt is enough to keep a full-frame crop, and its lock then survives. The
  // assertion stops the test before the next line dereferences an empty result.
  ASSERT_TRUE(PhotoCropGeometry::stored(tilted));
  EXPECT_EQ(PhotoCropGeometry::stored(tilted)->aspectLock, CropAspectLock::original());
  // Four quarter turns come back to zero and count as the untouched frame, while two turns are a
  // real change.
  EXPECT_FALSE(PhotoCropGeometry::stored(crop(0, 0, 1, 1, 0, 4)));
  EXPECT_TRUE(PhotoCropGeometry::stored(crop(0, 0, 1, 1, 0, 2)));
  // An edge off by 1e-13 still counts as full frame, so rounding noise does not create a stored
  // crop.
  EXPECT_FALSE(PhotoCropGeometry::stored(crop(1e-13, 0, 1, 1)));
  EXPECT_FALSE(PhotoCropGeometry::stored(std::nullopt));
}

TEST(PhotoCropGeometry, FreeLockBecomesAbsentExceptWhenRead) {
  EXPECT_FALSE(PhotoCropGeometry::edges(0, 0, 1, 1, 0, 0, CropAspectLock::free()).aspectLock);
  EXPECT_FALSE(PhotoCropGeometry::originSize(0.1, 0.1, 0.5, 0.5, 0, 0, CropAspectLock::free()).aspectLock);
  const auto read = decodeJson<PhotoCropGeometry>(
      R"({"left":0,"top":0,"right":0.5,"bottom":0.5,"angleDegrees":0,"rotationQuarterTurns":0,"aspectLock":{"free":{}}})");
  ASSERT_TRUE(read);
  // Decoding keeps an explicit free lock as written; only normalising turns it into an absent one.
  EXPECT_EQ(read->aspectLock, CropAspectLock::free());
  EXPECT_FALSE(read->normalized().aspectLock);
}

TEST(PhotoCropGeometry, JsonForm) {
  const std::string edges = R"("left":0.1,"top":0.2,"right":0.9,"bottom":0.8,"angleDegrees":1.5)";
  struct Case {
    const char* name;
    std::string json;
    bool decodes;
  };
  // Row order matters, since rows 4 and 5 are picked by index further down. An unknown key beside
  // the ratio is ignored, but two known lock kinds together, or none, are refused.
  const Case cases[] = {
      {"no lock", "{" + edges + R"(,"rotationQuarterTurns":1})", true},
      {"no turns", "{" + edges + "}", false},
      {"turns fractional", "{" + edges + R"(,"rotationQuarterTurns":1.5})", false},
      {"edge as string",
       R"({"left":"0.1","top":0.2,"right":0.9,"bottom":0.8,"angleDegrees":0,"rotationQuarterTurns":0})",
       false},
      {"ratio and original",
       "{" + edges +
           R"(,"rotationQuarterTurns":0,"aspectLock":{"ratio":{"width":3,"height":2},"original":{}}})",
       false},
      {"ratio and unknown",
       "{" + edges + R"(,"rotationQuarterTurns":0,"aspectLock":{"ratio":{"width":3,"height":2},"x":1}})",
       true},
      {"ratio without height",
       "{" + edges + R"(,"rotationQuarterTurns":0,"aspectLock":{"ratio":{"width":3}}})", false},
      {"original not object", "{" + edges + R"(,"rotationQuarterTurns":0,"aspectLock":{"original":true}})",
       false},
      {"lock without member", "{" + edges + R"(,"rotationQuarterTurns":0,"aspectLock":{}})", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decodeJson<PhotoCropGeometry>(c.json).has_value(), c.decodes) << c.name;

  const auto ratio = decodeJson<PhotoCropGeometry>(cases[5].json);
  EXPECT_EQ(ratio->aspectLock, CropAspectLock::threeTwo());
  const auto bad = decodeJson<PhotoCropGeometry>(cases[4].json);
  EXPECT_NE(bad.error().message.find("Invalid number of keys found, expected one."), std::string::npos);

  auto withLock = crop(0.1, 0.2, 0.9, 0.8);
  withLock.aspectLock = CropAspectLock::sixteenNine();
  EXPECT_EQ(*decodeJson<PhotoCropGeometry>(*encodeJson(withLock)), withLock);
  withLock.aspectLock = CropAspectLock::original();
  EXPECT_NE(encodeJson(withLock)->find(R"("aspectLock":{"original":{}})"), std::string::npos);
}

TEST(PhotoCropGeometry, CacheToken) {
  EXPECT_EQ(crop(0, 0, 1, 1).cacheToken(), "L0.00000,T0.00000,R1.00000,B1.00000,a0.000,r0");
  // Edges print with five decimals and the angle with three, so 1.23456 becomes 1.235. Six turns
  // appear as 2, giving equal rotations the same token.
  EXPECT_EQ(crop(0.1, 0.2, 0.9, 0.8, 1.23456, 6).cacheToken(),
            "L0.10000,T0.20000,R0.90000,B0.80000,a1.235,r2");
}

}  // namespace
}  // namespace kelmora
