// Guards the reading of reference.json: a damaged outline, brush, crop, profile or origin must never
// hide the whole reference, a wrong type in a strict field must reject it, every kept part comes back
// in its stored form (clamped, thinned, limited), and writing gives back what a reader reads again.

#include "Shared/Crop/StandardizationReference.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "Shared/Json/JsonDocument.hpp"

namespace kelmora {
namespace {

using nlohmann::json;

json minimal() {
  return {{"id", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"},
          {"name", "Shoe"},
          {"createdAt", "2024-05-17T08:09:10Z"},
          {"updatedAt", "2024-05-18T08:09:10Z"}};
}

std::expected<StandardizationReference, JsonError> read(const json& j) {
  return decodeJsonValue<StandardizationReference>(j);
}

json contour(json anchors, json straight, json points) {
  return {{"anchors", anchors}, {"straight", straight}, {"points", points}};
}

json pt(double x, double y) {
  return {{"x", x}, {"y", y}};
}

json stroke(std::size_t points, double radius) {
  json list = json::array();
  for (std::size_t i = 0; i < points; ++i) list.push_back(pt(static_cast<double>(i) / 1000, 0.5));
  return {{"points", list}, {"radiusNormalized", radius}, {"mode", "add"}};
}

TEST(StandardizationReferenceTest, AMinimalObjectReadsWithItsDefaults) {
  const auto ref = read(minimal());
  ASSERT_TRUE(ref) << ref.error().message;
  EXPECT_EQ(ref->id.string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(ref->name, "Shoe");
  EXPECT_EQ(ref->createdAt.iso8601String(), "2024-05-17T08:09:10Z");
  EXPECT_EQ(ref->previewFileName, "preview.jpg");
  EXPECT_FALSE(ref->centerReferenceHorizontally);
  StandardizationReference expected;
  expected.id = ref->id;
  expected.name = "Shoe";
  expected.createdAt = ref->createdAt;
  expected.updatedAt = ref->updatedAt;
  EXPECT_EQ(*ref, expected);
}

TEST(StandardizationReferenceTest, AStrictFieldOfTheWrongTypeRejectsTheRecord) {
  const std::pair<const char*, json> cases[] = {
      {"id", nullptr},         {"id", "not-a-uuid"},   {"name", 3},
      {"createdAt", "today"},  {"previewFileName", 7}, {"sourceFileName", false},
      {"sourceSessionID", 1},  {"sourcePhotoID", 12},  {"outlierPercent", "12"},
      {"contourStale", "yes"},
  };
  for (const auto& [key, value] : cases) {
    json j = minimal();
    j[key] = value;
    EXPECT_FALSE(read(j)) << key << " = " << value.dump();
  }
}

// Each row damages one tolerant field; the record must still read, with the field as given.
struct TolerantCase {
  const char* name;
  const char* key;
  json value;
  std::function<bool(const StandardizationReference&)> holds;
};

TEST(StandardizationReferenceTest, DamagedTolerantFieldsBecomeAbsentAndKeepTheRecord) {
  const auto noContour = [](const auto& r) { return !r.contour; };
  const TolerantCase cases[] = {
      {"contour as a number", "contour", 5, noContour},
      {"two outline points", "contour", contour({pt(0, 0)}, {false}, {pt(0, 0), pt(1, 1)}), noContour},
      {"three anchors, two flags", "contour",
       contour({pt(0, 0), pt(1, 0), pt(1, 1)}, {false, true}, {pt(0, 0), pt(1, 0), pt(1, 1)}), noContour},
      {"an anchor coordinate as text", "contour",
       contour({{{"x", "0.1"}, {"y", 0.2}}}, {false}, {pt(0, 0), pt(1, 0), pt(1, 1)}), noContour},
      {"a point outside the photo is clamped", "contour",
       contour({pt(0.5, 0.5)}, {true}, {pt(1.7, -0.2), pt(1, 0), pt(1, 1)}),
       [](const auto& r) {
         return r.contour && r.contour->points[0] == StandardizationReferenceContour::Point{1, 0} &&
                r.contour->straight == std::vector<bool>{true};
       }},
      {"an unknown origin", "contourOrigin", "traced", [](const auto& r) { return !r.contourOrigin; }},
      {"a known origin", "contourOrigin", "edited",
       [](const auto& r) { return r.contourOrigin == StandardizationContourOrigin::edited; }},
      {"centring as text", "centerReferenceHorizontally", "yes",
       [](const auto& r) { return !r.centerReferenceHorizontally; }},
      {"an identity crop",
       "targetCrop",
       {{"left", 0},
        {"top", 0},
        {"right", 1},
        {"bottom", 1},
        {"angleDegrees", 0},
        {"rotationQuarterTurns", 0}},
       [](const auto& r) { return !r.targetCrop; }},
      {"a crop with four turns",
       "targetCrop",
       {{"left", 0.1},
        {"top", 0},
        {"right", 1},
        {"bottom", 1},
        {"angleDegrees", 0},
        {"rotationQuarterTurns", 4}},
       [](const auto& r) { return r.targetCrop && r.targetCrop->rotationQuarterTurns == 0; }},
      {"an edge too short",
       "referenceEdge",
       {{"startX", 0.1}, {"startY", 0.5}, {"endX", 0.105}, {"endY", 0.5}},
       [](const auto& r) { return !r.referenceEdge; }},
      {"a region without orientation",
       "region",
       {{"centerX", 0.5}, {"centerY", 0.5}, {"majorAxisLength", 0.3}, {"minorAxisLength", 0.1}},
       [](const auto& r) { return !r.region; }},
      {"a brush with a text radius",
       "referenceBrush",
       {{"strokes", {{{"points", {pt(0, 0)}}, {"radiusNormalized", "big"}, {"mode", "add"}}}}},
       [](const auto& r) { return !r.referenceBrush; }},
      {"a profile as a list", "appearanceProfile", json::array(),
       [](const auto& r) { return !r.appearanceProfile; }},
  };
  for (const auto& c : cases) {
    json j = minimal();
    j[c.key] = c.value;
    const auto ref = read(j);
    ASSERT_TRUE(ref) << c.name;
    EXPECT_TRUE(c.holds(*ref)) << c.name;
    EXPECT_EQ(ref->name, "Shoe") << c.name;
  }
}

TEST(StandardizationReferenceTest, BrushStrokesAreCheckedThinnedAndLimited) {
  const auto brush = [](json strokes) {
    json j = minimal();
    j["referenceBrush"] = {{"strokes", strokes}};
    return read(j)->referenceBrush;
  };
  EXPECT_FALSE(brush({stroke(3, 0.0001)}));
  ASSERT_TRUE(brush({stroke(3, 0.75)}));
  EXPECT_FALSE(brush({stroke(3, 0.7501)}));
  EXPECT_EQ(brush({stroke(64, 0.1)})->strokes[0].points.size(), 64u);

  // 100 points: s = 99 / 63, so index round(s * j) for j = 0...63.
  const auto thinned = brush({stroke(100, 0.1)})->strokes[0].points;
  ASSERT_EQ(thinned.size(), 64u);
  std::vector<int> indexes;
  for (const auto& p : thinned) indexes.push_back(static_cast<int>(std::lround(p.x * 1000)));
  EXPECT_EQ(std::vector<int>(indexes.begin(), indexes.begin() + 6), (std::vector<int>{0, 2, 3, 5, 6, 8}));
  EXPECT_EQ(std::vector<int>(indexes.end() - 3, indexes.end()), (std::vector<int>{96, 97, 99}));

  json fifty = json::array();
  for (int i = 1; i <= 50; ++i) fifty.push_back(stroke(1, 0.001 * i));
  const auto latest = brush(fifty)->strokes;
  ASSERT_EQ(latest.size(), 48u);
  EXPECT_DOUBLE_EQ(latest.front().radiusNormalized, 0.003);
  EXPECT_DOUBLE_EQ(latest.back().radiusNormalized, 0.050);

  // Non-finite points cannot come from JSON, but a record built in code goes through the same check.
  StandardizationReferenceBrushMask mask{
      {{{{NAN, 0.5}, {0.5, INFINITY}}, 0.1, StandardizationBrushMode::erase},
       {{{NAN, 0.5}, {1.5, 0.2}}, 0.1, StandardizationBrushMode::erase}}};
  const auto validated = mask.validated();
  ASSERT_TRUE(validated);
  ASSERT_EQ(validated->strokes.size(), 1u);
  EXPECT_EQ(validated->strokes[0].points, (std::vector<StandardizationBrushPoint>{{1, 0.2}}));
}

TEST(StandardizationReferenceTest, OutlierPercentIsAWholeNumberUpToThirty) {
  const std::pair<double, double> cases[] = {{12.5, 13}, {-4, 0}, {45, 30}, {-0.5, 0}, {29.4, 29}};
  for (const auto& [given, expected] : cases) {
    json j = minimal();
    j["outlierPercent"] = given;
    EXPECT_EQ(read(j)->outlierPercent, expected) << given;
  }
  EXPECT_EQ(StandardizationReference::normalizedOutlierPercent(NAN), 10);
  EXPECT_EQ(StandardizationReference::normalizedOutlierPercent(-INFINITY), 10);
  EXPECT_FALSE(read(minimal())->outlierPercent);
}

TEST(StandardizationReferenceTest, WritingGivesBackWhatIsRead) {
  json j = minimal();
  j["previewFileName"] = "shot.jpg";
  j["sourceFileName"] = "IMG_0001.JPG";
  j["sourceSessionID"] = "0b7c4c2e-0000-4000-8000-000000000001";
  j["sourcePhotoID"] = "photo-7";
  j["referenceEdge"] = {{"startX", 0.2}, {"startY", 0.6}, {"endX", 0.8}, {"endY", 0.4}};
  j["region"] = {{"centerX", 0.5},         {"centerY", 0.5}, {"majorAxisLength", 0.1},
                 {"minorAxisLength", 0.3}, {"angle", 30},    {"orientation", "vertical"}};
  j["contour"] = contour({pt(0.1, 0.1)}, {false}, {pt(0.1, 0.1), pt(0.9, 0.1), pt(0.5, 0.9)});
  j["centerReferenceHorizontally"] = true;
  j["targetCrop"] = {{"left", 0.1},
                     {"top", 0.2},
                     {"right", 0.9},
                     {"bottom", 0.9},
                     {"angleDegrees", 3},
                     {"rotationQuarterTurns", 1},
                     {"aspectLock", {{"original", json::object()}}}};
  j["referenceBrush"] = {{"strokes", {stroke(2, 0.05)}}};
  j["contourOrigin"] = "lasso";
  j["outlierPercent"] = 7;
  j["contourStale"] = false;
  const auto ref = read(j);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->region->angle, -60);
  EXPECT_EQ(ref->contourStale, false);

  const auto written = encodeJsonValue(*ref);
  ASSERT_TRUE(written);
  EXPECT_FALSE(written->contains("contourStale"));
  EXPECT_EQ((*written)["id"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  auto again = read(*written);
  ASSERT_TRUE(again);
  again->contourStale = false;
  EXPECT_EQ(*again, *ref);

  // A stale outline is written, and the parts a writer set out of range leave in their stored form.
  StandardizationReference edited = *ref;
  edited.contourStale = true;
  edited.referenceEdge = StandardizationReferenceEdge{0.1, 0.5, 0.105, 0.5};
  const auto editedJson = encodeJsonValue(edited);
  ASSERT_TRUE(editedJson);
  EXPECT_EQ((*editedJson)["contourStale"], true);
  EXPECT_FALSE(editedJson->contains("referenceEdge"));
}

}  // namespace
}  // namespace kelmora
