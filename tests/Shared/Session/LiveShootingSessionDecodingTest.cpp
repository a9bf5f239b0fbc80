// Guards the reading of shooting files: an older crop entry must not make the whole shooting
// unreadable, the repair must keep everything else (64-bit integers included) exactly, and every
// failure must be reported once and never as a loaded shooting.
#include "Shared/Session/LiveShootingSessionDecoding.hpp"

#include "Shared/Json/JsonCoding.hpp"
#include "tests/Shared/Session/ShootingFixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kelmora {
namespace {

using namespace LiveShootingSessionDecoding;

// Keeps what the decoder logs, in call order, so a test can check the number of lines, their text
// and their level. The sink holds a pointer to this object, so the object must stay in place and
// outlive every use of the sink.
struct Captured {
  std::vector<std::pair<LogLevel, std::string>> lines;
  LogSink sink() {
    return [this](LogLevel level, const std::string& line) { lines.emplace_back(level, line); };
  }
};

// The common starting point: two photos, every per-photo map filled, and no crops key. Taken as it
// is, it decodes without repair, so a test that damages one key knows what caused the outcome.
// Each call returns a fresh tree that may be changed freely.
nlohmann::json baseObject() {
  auto shooting = fixture::fullShooting(2);
  shooting.crops.reset();
  return nlohmann::json::parse(*encodeJson(shooting));
}

// The current crop form with all the keys the record needs. The four edges alone are enough to be
// recognised as this form, but a crop without angleDegrees still fails to decode.
const nlohmann::json kEdge = {{"left", 0.1},   {"top", 0.1},          {"right", 0.9},
                              {"bottom", 0.9}, {"angleDegrees", 0.0}, {"rotationQuarterTurns", 0}};
// The older form, an origin and a size. One such entry makes the strict read fail, and this is
// what sends a test down the repair path.
const nlohmann::json kLegacy = {{"x", 0.1}, {"y", 0.1}, {"width", 0.5}, {"height", 0.5}};

// A crops map is present here, so this shows that a good edge crop is not enough to trigger the
// repair: nothing is counted, flagged or logged.
TEST(LiveShootingSessionDecoding, HealthyFileDecodesStrictlyAndLogsNothing) {
  Captured log;
  auto object = baseObject();
  object["crops"] = {{"a", kEdge}};
  const auto result = decodeIfPossible(object.dump(), log.sink());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->droppedLegacyCropEntries, 0);
  EXPECT_FALSE(result->sanitizedIncompatibleCrops);
  EXPECT_TRUE(log.lines.empty());
}

// The repair judges each crop by its own form and removes whatever is not an edge crop, whether it
// is an old crop or plain junk. In the junk case n, s, arr and nul go, which makes 4, and e stays.
TEST(LiveShootingSessionDecoding, RepairDropsNonEdgeCropsAndKeepsEdgeCrops) {
  struct Case {
    const char* name;
    nlohmann::json crops;
    std::int64_t dropped;
    std::vector<std::string> kept;  // empty: crops absent
  };
  const Case cases[] = {
      {"one legacy, one edge", {{"old", kLegacy}, {"new", kEdge}}, 1, {"new"}},
      {"only legacy", {{"a", kLegacy}, {"b", kLegacy}, {"c", kLegacy}}, 3, {}},
      {"junk values",
       {{"n", 3}, {"s", "x"}, {"arr", nlohmann::json::array()}, {"nul", nullptr}, {"e", kEdge}},
       4,
       {"e"}},
      {"legacy with numeric strings",
       {{"a", {{"x", "0.1"}, {"y", "0"}, {"width", "1"}, {"height", "1"}}}},
       1,
       {}},
  };
  for (const auto& c : cases) {
    Captured log;
    auto object = baseObject();
    object["crops"] = c.crops;
    const auto result = decode(object.dump(), log.sink());
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->droppedLegacyCropEntries, c.dropped) << c.name;
    EXPECT_TRUE(result->sanitizedIncompatibleCrops) << c.name;
    // When no crop survives, the map must be absent and not present but empty, since the record
    // treats these two as different.
    if (c.kept.empty()) {
      EXPECT_FALSE(result->session.crops) << c.name;
    } else {
      ASSERT_TRUE(result->session.crops) << c.name;
      std::vector<std::string> keys;
      // The crops come out in key order, so a case that keeps several entries must list them
      // sorted.
      for (const auto& [k, v] : *result->session.crops) keys.push_back(k);
      EXPECT_EQ(keys, c.kept) << c.name;
    }
    // One notice covers the whole repair, however many entries went: three dropped crops still
    // give a single line with the number 3 in it.
    ASSERT_EQ(log.lines.size(), 1u) << c.name;
    EXPECT_EQ(log.lines[0].first, LogLevel::notice);
    EXPECT_EQ(log.lines[0].second,
              fmt::format("Dropped {} legacy crop entries; shooting loaded sessionID={} name={}", c.dropped,
                          fixture::uuid(1).string(), result->session.name));
  }
}

// The legacy crop is what makes this test meaningful: without it the strict read would succeed and
// the repair would never handle these numbers.
TEST(LiveShootingSessionDecoding, RepairKeepsSixtyFourBitIntegersExact) {
  auto object = baseObject();
  object["crops"] = {{"old", kLegacy}};
  // As a double this would round up to 2^63, one more than the type can hold, so passing through
  // floating point anywhere would show here.
  object["activeGroupGeneration"] = std::numeric_limits<std::int64_t>::max();
  object["attributesCatalogRevision"] = std::numeric_limits<std::int64_t>::min();
  // This is 2^53 + 1. A double would turn it into 9007199254740992, an error of one that no range
  // check would notice. Index 1 is the second attribute of the fixture.
  object["attributes"][1]["sortOrder"] = 9007199254740993LL;  // not representable as a double
  const auto result = decode(object.dump());
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->sanitizedIncompatibleCrops);
  EXPECT_EQ(result->session.activeGroupGeneration, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(result->session.attributesCatalogRevision, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(result->session.attributes->at(1).sortOrder, 9007199254740993LL);
}

// Each input is read twice: decode gives the error kind, then decodeIfPossible gives only none and
// leaves the reason in the log. The expected lines belong to the second call.
TEST(LiveShootingSessionDecoding, FailuresGiveNoneAndLogTheReason) {
  // The edge keys hold numeric text. That passes as edge form, so the repair keeps the entry, and
  // the typed read then refuses the strings. Only "old" is removed, hence droppedCrops=1 in a
  // shooting that still fails.
  auto stringEdges = baseObject();
  stringEdges["crops"] = {{"s",
                           {{"left", "0.1"},
                            {"top", "0.1"},
                            {"right", "0.9"},
                            {"bottom", "0.9"},
                            {"angleDegrees", 0},
                            {"rotationQuarterTurns", 0}}},
                          {"old", kLegacy}};
  // All four edges are there, so the repair has nothing to drop and reports 0, yet the missing
  // angle still makes the record unreadable.
  auto noAngle = baseObject();
  noAngle["crops"] = {{"e", {{"left", 0.1}, {"top", 0.1}, {"right", 0.9}, {"bottom", 0.9}}}};
  auto noName = baseObject();
  noName.erase("name");
  // Without an ID the log cannot name the shooting, so the line must say (unknown) and the failure
  // must still be reported.
  auto noID = baseObject();
  noID.erase("sessionID");

  struct Case {
    const char* name;
    std::string bytes;
    DecodeErrorKind kind;
    // Left empty for text that is not JSON, because the reason there is not pinned word for word;
    // the loop checks only how the line begins.
    std::vector<std::string> lines;
  };
  const std::string id = fixture::uuid(1).string();
  const Case cases[] = {
      {"not JSON", "{not json", DecodeErrorKind::invalidJSON, {}},
      {"array at top level",
       "[1,2]",
       DecodeErrorKind::notAJSONObject,
       {"shooting.json decode failed: notAJSONObject"}},
      {"edge strings kept, still undecodable",
       stringEdges.dump(),
       DecodeErrorKind::stillUndecodableAfterCropSanitization,
       {"shooting.json still undecodable after crop sanitization sessionID=" + id + " droppedCrops=1",
        "shooting.json decode failed: stillUndecodableAfterCropSanitization"}},
      {"edge crop without angle",
       noAngle.dump(),
       DecodeErrorKind::stillUndecodableAfterCropSanitization,
       {"shooting.json still undecodable after crop sanitization sessionID=" + id + " droppedCrops=0",
        "shooting.json decode failed: stillUndecodableAfterCropSanitization"}},
      {"required key missing",
       noName.dump(),
       DecodeErrorKind::stillUndecodableAfterCropSanitization,
       {"shooting.json still undecodable after crop sanitization sessionID=" + id + " droppedCrops=0",
        "shooting.json decode failed: stillUndecodableAfterCropSanitization"}},
      {"no sessionID",
       noID.dump(),
       DecodeErrorKind::stillUndecodableAfterCropSanitization,
       {"shooting.json still undecodable after crop sanitization sessionID=(unknown) droppedCrops=0",
        "shooting.json decode failed: stillUndecodableAfterCropSanitization"}},
  };
  // For an undecodable shooting two lines are expected, and their order matters: the first comes
  // from decode itself and carries the session ID and the drop count, the second is the closing
  // line that decodeIfPossible adds.
  for (const auto& c : cases) {
    const auto strict = decode(c.bytes);
    ASSERT_FALSE(strict) << c.name;
    EXPECT_EQ(strict.error().kind, c.kind) << c.name;

    Captured log;
    EXPECT_FALSE(decodeIfPossible(c.bytes, log.sink())) << c.name;
    std::vector<std::string> lines;
    for (const auto& [level, line] : log.lines) {
      EXPECT_EQ(level, LogLevel::error);
      lines.push_back(line);
    }
    if (c.kind == DecodeErrorKind::invalidJSON) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_TRUE(lines[0].starts_with("shooting.json decode failed: ")) << lines[0];
    } else {
      EXPECT_EQ(lines, c.lines) << c.name;
    }
  }
}

// The photos are decoded one by one as they are read: the result is what the whole value gives, the
// repair keeps them, and one photo that does not decode fails the shooting as before.
TEST(LiveShootingSessionDecoding, PhotosReadOneByOneGiveWhatTheWholeValueGives) {
  // Forty photos give the one-by-one reading a real sequence to keep in order. The reference is
  // the same text parsed to a full tree and decoded at once.
  auto withCatalogs = fixture::fullShooting(40);
  const std::string full = *encodeJson(withCatalogs);
  const auto decoded = decode(full);
  ASSERT_TRUE(decoded);
  const auto whole = decodeJsonValue<LiveShootingSession>(*parseJsonText(full));
  ASSERT_TRUE(whole);
  EXPECT_EQ(*encodeJson(decoded->session), *encodeJson(*whole));
  EXPECT_EQ(decoded->session.photos.size(), 40u);

  // Repaired: the legacy crop goes, every photo stays.
  auto legacy = baseObject();
  // The photos of the repaired record are compared with the input JSON itself, so a photo that was
  // lost, moved or altered during the second read would show.
  legacy["crops"] = {{"old", kLegacy}};
  const auto repaired = decode(legacy.dump());
  ASSERT_TRUE(repaired);
  EXPECT_TRUE(repaired->sanitizedIncompatibleCrops);
  EXPECT_EQ(nlohmann::json::parse(*encodeJson(repaired->session))["photos"], legacy["photos"]);

  // A literal only the other reader decides, inside a photo: the same record either way.
  auto big = baseObject();
  // A number that occurs nowhere else marks the place to edit. The fixture's own generation, 3,
  // stands in the shooting and in every photo, so searching for it could hit the wrong one.
  big["photos"][1]["activeGroupGeneration"] = 777'777'777;
  std::string text = big.dump();
  const std::string sentinel = "\"activeGroupGeneration\":777777777";
  // The first and the last match being the same shows that the marker is not repeated, so the
  // replacement changes the second photo alone.
  ASSERT_EQ(text.find(sentinel), text.rfind(sentinel));
  // The literal has to be put into the text by hand, because dump writes a number in its own
  // spelling and would not give 1e17.
  text.replace(text.find(sentinel), sentinel.size(), "\"activeGroupGeneration\":1e17");
  const auto wide = decode(text);
  ASSERT_TRUE(wide);
  // The exponent form must arrive as the exact integer: 10^17 is a whole number that fits the
  // 64-bit field.
  EXPECT_EQ(wide->session.photos.at(1).activeGroupGeneration, 100000000000000000LL);

  const std::string id = fixture::uuid(1).string();
  // Two defects at once: the legacy crop can be repaired, the missing filename cannot. Removing
  // the crop must not hide the broken photo.
  auto noFilename = baseObject();
  noFilename["photos"][1].erase("filename");
  noFilename["crops"] = {{"old", kLegacy}};
  auto wrongKind = baseObject();
  wrongKind["photos"][0]["receivedAt"] = nlohmann::json::array();
  auto notAnArray = baseObject();
  notAnArray["photos"] = nlohmann::json::object();
  const std::pair<const char*, std::string> failing[] = {
      {"photo without its filename", noFilename.dump()},
      {"photo with a wrong kind", wrongKind.dump()},
      {"photos that are no array", notAnArray.dump()},
  };
  for (const auto& [name, bytes] : failing) {
    Captured log;
    const auto result = decode(bytes, log.sink());
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error().kind, DecodeErrorKind::stillUndecodableAfterCropSanitization) << name;
    // One line only, as decode is called directly; the closing "decode failed" line is added by
    // decodeIfPossible.
    ASSERT_EQ(log.lines.size(), 1u) << name;
    EXPECT_TRUE(log.lines[0].second.starts_with(
        "shooting.json still undecodable after crop sanitization sessionID=" + id))
        << log.lines[0].second;
  }
  // A duplicate key in the last photo refuses the text, after the photos before it were read.
  std::string duplicate = baseObject().dump();
  // A json object holds one value per key, so a repeated key can only be made in the text. It
  // counts as invalidJSON and not as a shooting that the crop repair might rescue.
  const auto lastPhoto = duplicate.rfind("\"photoID\"");
  ASSERT_NE(lastPhoto, std::string::npos);
  duplicate.insert(lastPhoto, "\"photoID\":\"x\",");
  const auto refused = decode(duplicate);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, DecodeErrorKind::invalidJSON);
}

// Every per-photo map is decoded entry by entry as it is read: each gives what the whole value gives
// (present and empty stays present, keys out of order still land in order), one entry that does not
// decode fails the shooting as the whole map did, and the crop repair still keeps the edge crops of a
// streamed map beside the other maps.
TEST(LiveShootingSessionDecoding, PerPhotoMapsReadEntryByEntryGiveWhatTheWholeValueGives) {
  // The reference result: the full tree is parsed first and then decoded in one go, with no
  // streaming and no repair.
  const auto whole = [](const nlohmann::json& object) {
    return decodeJsonValue<LiveShootingSession>(*parseJsonText(object.dump()));
  };
  auto emptyMaps = baseObject();
  emptyMaps["reviews"] = nlohmann::json::object();
  emptyMaps["developSettings"] = nlohmann::json::object();
  auto outOfOrder = baseObject();
  // Indexing a missing key would quietly create a null, so the map is checked before an entry is
  // copied from it.
  ASSERT_TRUE(outOfOrder["reviews"].is_object());
  // Photo IDs in the fixture start with a digit, so this key sorts after them and dump writes it
  // last, which the text surgery below depends on.
  outOfOrder["reviews"]["zz-last"] = outOfOrder["reviews"].begin().value();
  std::string unsorted = outOfOrder.dump();
  // nlohmann writes keys sorted; put the last review first by hand.
  const std::string reviewsKey = "\"reviews\":{";
  const auto reviews = unsorted.find(reviewsKey);
  ASSERT_NE(reviews, std::string::npos);
  // The leading comma belongs to the match. Removing it together with the entry leaves valid JSON,
  // and at the new place the comma goes after the entry instead of before it.
  const std::string lastEntry = ",\"zz-last\":" + outOfOrder["reviews"]["zz-last"].dump();
  const auto last = unsorted.find(lastEntry, reviews);
  ASSERT_NE(last, std::string::npos);
  unsorted.erase(last, lastEntry.size());
  // The entry was found behind the start of the map, so erasing it has not shifted this position.
  unsorted.insert(reviews + reviewsKey.size(), lastEntry.substr(1) + ",");
  auto notAnObject = baseObject();
  notAnObject["edits"] = nullptr;

  const std::pair<const char*, std::string> same[] = {
      {"maps present and empty", emptyMaps.dump()},
      {"keys out of order", unsorted},
      {"a map that is no object", notAnObject.dump()},
  };
  for (const auto& [name, bytes] : same) {
    const auto streamed = decode(bytes);
    const auto value = decodeJsonValue<LiveShootingSession>(*parseJsonText(bytes));
    // Only agreement is asked for: both ways must accept the text or both must refuse it, and the
    // records are compared only if there are any.
    ASSERT_EQ(bool(streamed), bool(value)) << name;
    if (streamed) {
      EXPECT_EQ(streamed->session, *value) << name;
    }
  }
  const auto empty = decode(emptyMaps.dump());
  ASSERT_TRUE(empty);
  ASSERT_TRUE(empty->session.reviews);
  EXPECT_TRUE(empty->session.reviews->empty());
  // The entry came first in the text but must be last in the decoded map, so the order of reading
  // leaves no trace.
  EXPECT_EQ(decode(unsorted)->session.reviews->rbegin()->first, "zz-last");

  // One wrong value in one map is enough. This case has no crops at all, while the next also has a
  // legacy crop, so the failure must come out the same with and without something to repair.
  auto wrongReview = baseObject();
  wrongReview["reviews"].begin().value() = "five stars";
  auto wrongSettings = baseObject();
  ASSERT_TRUE(wrongSettings["developSettings"].is_object());
  wrongSettings["developSettings"]["extra"] = nlohmann::json::array();
  wrongSettings["crops"] = {{"old", kLegacy}};
  for (const auto& bytes : {wrongReview.dump(), wrongSettings.dump()}) {
    const auto result = decode(bytes);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, DecodeErrorKind::stillUndecodableAfterCropSanitization);
  }

  auto repaired = baseObject();
  // The edge crop stands between two entries that must go, so the repair has to continue after a
  // drop and after a keep. a-old and c-junk give the count of 2.
  repaired["crops"] = {{"a-old", kLegacy}, {"b-edge", kEdge}, {"c-junk", 3}};
  const auto result = decode(repaired.dump());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->droppedLegacyCropEntries, 2);
  // The expected record comes from the same object with only the edge crop left in. Comparing
  // whole sessions then proves that the repair touched nothing but the two dropped entries.
  repaired["crops"] = {{"b-edge", kEdge}};
  const auto expected = whole(repaired);
  ASSERT_TRUE(expected);
  EXPECT_EQ(result->session, *expected);
}

// The two tests look at the form only, not at whether the crop would decode: numeric text passes
// as an edge value. If both key sets are present, edge wins and legacy must say no. A value can
// also be neither, and the repair drops it all the same.
TEST(LiveShootingSessionDecoding, CropFormTests) {
  struct Case {
    const char* name;
    nlohmann::json value;
    bool edge;
    bool legacy;
  };
  const Case cases[] = {
      {"edge form", kEdge, true, false},
      {"legacy form", kLegacy, false, true},
      {"both key sets",
       {{"left", 0},
        {"top", 0},
        {"right", 1},
        {"bottom", 1},
        {"x", 0},
        {"y", 0},
        {"width", 1},
        {"height", 1}},
       true,
       false},
      {"legacy missing height", {{"x", 0}, {"y", 0}, {"width", 1}}, false, false},
      {"legacy height not numeric", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", "tall"}}, false, false},
      {"edge with numeric strings",
       {{"left", "0"}, {"top", "1e-1"}, {"right", "1"}, {"bottom", "1"}},
       true,
       false},
      {"not an object", nlohmann::json::array({1, 2}), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isAdobeNativeCropJSON(c.value), c.edge) << c.name;
    EXPECT_EQ(isLegacyOriginSizeCropJSON(c.value), c.legacy) << c.name;
  }

  // Stripping works in place and returns the number of removed entries. An empty map is taken out
  // yet counts as 0, so the return value alone does not tell whether the object changed.
  nlohmann::json emptyCrops = {{"crops", nlohmann::json::object()}, {"name", "x"}};
  EXPECT_EQ(stripIncompatibleCropEntries(emptyCrops), 0);
  EXPECT_FALSE(emptyCrops.contains("crops")) << "an empty crops map ends up absent";
  // A crops value that is no object has no entries to judge, so it is left exactly as it was.
  nlohmann::json cropsNotObject = {{"crops", 5}};
  EXPECT_EQ(stripIncompatibleCropEntries(cropsNotObject), 0);
  EXPECT_EQ(cropsNotObject["crops"], 5);
}

}  // namespace
}  // namespace kelmora

namespace kelmora {
namespace {

// Finds the file below KELMORA_SOURCE_DIR, or below the current directory if the variable is
// unset. A file that cannot be opened records a failure with its path and gives empty text. EXPECT
// is used because gtest's ASSERT macros only work in functions that return void.
std::string readFixture(const char* name) {
  const char* root = std::getenv("KELMORA_SOURCE_DIR");
  const std::string path = std::string(root ? root : ".") + "/tests/Shared/Session/fixtures/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a file that did not come from today's encoder, so it catches changes that a mere write and
// read by the same code would miss.
TEST(LiveShootingSessionDecoding, HandWrittenVersionTwoFileLoadsWithItsEdgeCrop) {
  std::vector<std::string> lines;
  const auto result = LiveShootingSessionDecoding::decodeIfPossible(
      readFixture("legacy-shooting-v2.json"),
      [&](LiveShootingSessionDecoding::LogLevel, const std::string& line) { lines.push_back(line); });
  ASSERT_TRUE(result);
  const auto& s = result->session;
  EXPECT_EQ(result->droppedLegacyCropEntries, 1);
  EXPECT_EQ(s.schemaVersion, 2);
  EXPECT_EQ(s.sessionID.string(), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
  EXPECT_EQ(s.updatedAt.iso8601String(), "2023-06-10T18:30:12Z");
  EXPECT_EQ(s.participants[0].lastSeenAt.iso8601String(), "2023-06-10T16:00:00Z");
  EXPECT_FALSE(s.activeGroupID);
  ASSERT_TRUE(s.crops);
  // One of the two kinds of crop is left; the angle shows that it is the edge crop, with its own
  // values.
  EXPECT_EQ(s.crops->size(), 1u);
  EXPECT_EQ(s.crops->begin()->second.angleDegrees, -1.5);
  ASSERT_TRUE(s.edits);
  EXPECT_TRUE(s.edits->empty()) << "a present empty map stays present";
  EXPECT_FALSE(s.attributes) << "a file before the attribute migration has no catalog";
  EXPECT_EQ(lines.size(), 1u);

  // The loaded record is written and read again, so the repaired state must itself be a healthy
  // shooting.
  const auto rewritten = encodeJson(s);
  ASSERT_TRUE(rewritten);
  // The search is for the bare word anywhere in the text, so any written key or value containing
  // it would also fail this check.
  EXPECT_EQ(rewritten->find("favorite"), std::string::npos) << "unknown keys are dropped";
  // The name must appear with the letter itself, not with a JSON escape for it.
  EXPECT_NE(rewritten->find("\"name\":\"Hochzeit M\u00fcller\""), std::string::npos);
  EXPECT_EQ(*LiveShootingSessionDecoding::decode(*rewritten)->session.crops, *s.crops);
}

}  // namespace
}  // namespace kelmora
