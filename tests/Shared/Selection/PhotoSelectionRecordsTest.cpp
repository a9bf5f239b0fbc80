// Guards against selection records that lose fields or defaults on their way through the shooting
// file, that accept text they should refuse, and against comparison filters whose identity or matching
// depends on the order of their choices.
#include "Shared/Attributes/LiveShootingAttributeRecords.hpp"
#include "Shared/Json/JsonDocument.hpp"
#include "Shared/Selection/PhotoSelectionEngine.hpp"
#include "Shared/Selection/PhotoSelectionWorkspace.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kelmora {
namespace {

using nlohmann::json;
using Choice = LiveShootingAttributeFilterChoice;

// Fixed identifiers are needed because the tests below spell out keys and JSON text. Their order
// matters too: kA sorts before kB, which the normal form relies on.
const UUID kA = *UUID::parse("0A000000-0000-4000-8000-000000000000");
const UUID kB = *UUID::parse("0B000000-0000-4000-8000-000000000000");
const UUID kAttribute = *UUID::parse("11111111-1111-4111-8111-111111111111");
const UUID kOther = *UUID::parse("22222222-2222-4222-8222-222222222222");

// A cursor with no roundSize, groupID, favoriteID or lists of decisions and arrivals, so decoding
// it exercises the defaults. Its queue holds three photos.
json cursorJson() {
  return json::parse(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","round":2,"phase":"running",
    "queue":["p2","p3","p4"],"startedAt":"2024-05-17T08:09:10Z","updatedAt":"2024-05-17T08:10:00Z"})");
}

// A full, non-compact decision: it has queueBefore but leaves out contendersBefore,
// eliminatedBefore and selectionsBefore.
json decisionJson() {
  return json::parse(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","round":1,"favoriteID":"p1",
    "challengerID":"p2","kind":"keepBoth","date":"2024-05-17T08:09:10Z",
    "favoriteBefore":{"state":"unreviewed","level":0},"challengerBefore":{"state":"rejected","level":2},
    "favoriteIDBefore":"p1","queueBefore":["p2"],"phaseBefore":"running","roundSizeBefore":2})");
}

// Checks which cursor fields may be missing, what replaces them, and which of them are written
// back.
TEST(PhotoSelectionRecords, CursorDecodeDefaults) {
  auto cursor = decodeJsonValue<PhotoSelectionCursor>(cursorJson());
  ASSERT_TRUE(cursor) << cursor.error().description();
  EXPECT_EQ(cursor->roundSize, 3);  // a cursor written before the round size was stored
  EXPECT_FALSE(cursor->groupID);
  EXPECT_FALSE(cursor->favoriteID);
  EXPECT_TRUE(cursor->decisions.empty() && cursor->arrivals.empty());

  // Written back: every field, without the absent optionals; a stored round size wins over the queue.
  auto written = encodeJsonValue(*cursor);
  ASSERT_TRUE(written);
  // An absent optional is left out of the object and not written as null, whereas an empty list
  // such as archive is written as [].
  EXPECT_FALSE(written->contains("groupID"));
  EXPECT_FALSE(written->contains("favoriteID"));
  EXPECT_EQ((*written)["roundSize"], 3);
  EXPECT_EQ((*written)["archive"], json::array());

  // A missing round size is taken from the length of the queue. A missing queue is tolerated and
  // counts as empty, which gives 0.
  json withoutQueue = cursorJson();
  withoutQueue.erase("queue");
  EXPECT_EQ(decodeJsonValue<PhotoSelectionCursor>(withoutQueue)->roundSize, 0);
  json stored = cursorJson();
  // A round size of 9 with only three photos queued is kept as it is; deriving it again from the
  // queue would lose the progress made in the round.
  stored["roundSize"] = 9;
  EXPECT_EQ(decodeJsonValue<PhotoSelectionCursor>(stored)->roundSize, 9);
}

// Damaged records must be refused with the right kind of error, not repaired with defaults.
TEST(PhotoSelectionRecords, BadRecordsFailToDecode) {
  struct Case {
    const char* name;
    json value;
    JsonErrorKind kind;
  };
  // Both helpers take the record by value and return the changed copy, so every case starts from
  // an intact one and differs in a single field.
  auto without = [](json j, const char* key) {
    j.erase(key);
    return j;
  };
  auto with = [](json j, const char* key, json value) {
    j[key] = std::move(value);
    return j;
  };
  // The cases separate a key that is absent, text that is not a known name, and a value of the
  // wrong JSON type. "paused" is refused because it is a mode of the screen and not a stored
  // phase. The last case shows that an error inside a list element reaches the caller with its own
  // kind.
  const Case cursorCases[] = {
      {"no phase", without(cursorJson(), "phase"), JsonErrorKind::missingKey},
      {"unknown phase", with(cursorJson(), "phase", "paused"), JsonErrorKind::invalidValue},
      {"no id", without(cursorJson(), "id"), JsonErrorKind::missingKey},
      {"round as text", with(cursorJson(), "round", "2"), JsonErrorKind::wrongKind},
      {"queue of numbers", with(cursorJson(), "queue", json::array({1})), JsonErrorKind::wrongKind},
      {"bad decision", with(cursorJson(), "decisions", json::array({without(decisionJson(), "kind")})),
       JsonErrorKind::missingKey},
  };
  for (const auto& c : cursorCases) {
    const auto decoded = decodeJsonValue<PhotoSelectionCursor>(c.value);
    // The assertion has to stop the test here, since the next line reads the error, which exists
    // only after a failed decode.
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_EQ(decoded.error().kind, c.kind) << c.name << ": " << decoded.error().description();
  }
  // In turn: an unknown state, a missing level, and a level that is not a whole number.
  const json badMarks[] = {json::parse(R"({"state":"kept","level":1})"),
                           json::parse(R"({"state":"selected"})"),
                           json::parse(R"({"state":"selected","level":1.5})")};
  for (const auto& mark : badMarks) EXPECT_FALSE(decodeJsonValue<PortablePhotoSelection>(mark)) << mark;
  EXPECT_FALSE(decodeJsonValue<PhotoSelectionDecision>(with(decisionJson(), "kind", "keepAll")));
}

TEST(PhotoSelectionRecords, DecisionWithoutSnapshotsRoundTrips) {
  auto decision = decodeJsonValue<PhotoSelectionDecision>(decisionJson());
  ASSERT_TRUE(decision) << decision.error().description();
  // Missing lists decode as empty, but a missing selectionsBefore stays absent, so having no
  // snapshot remains distinct from having an empty one.
  EXPECT_TRUE(decision->contendersBefore.empty());
  EXPECT_TRUE(decision->eliminatedBefore.empty());
  EXPECT_FALSE(decision->selectionsBefore);
  EXPECT_EQ(decision->challengerBefore, (PortablePhotoSelection{PhotoSelectionState::rejected, 2}));
  auto written = encodeJsonValue(*decision);
  EXPECT_FALSE(written->contains("selectionsBefore"));
  // A full decision writes its lists even when they are empty; the compact form tested below
  // leaves them out.
  EXPECT_EQ((*written)["contendersBefore"], json::array());

  // Sets the optional map so that the text round trip covers the present case as well as the
  // absent one.
  decision->selectionsBefore = PhotoSelectionMap{{"p2", {PhotoSelectionState::selected, 4}}};
  EXPECT_EQ(decodeJson<PhotoSelectionDecision>(*encodeJson(*decision)), *decision);
}

TEST(PhotoSelectionRecords, CompactDecisionWritesItsChallengerAsTheQueueAndNoLists) {
  // As earlier builds wrote it: no queue at all.
  json compact = decisionJson();
  // Taking the queue away is what makes this record compact. The same fields with a queue and no
  // mark are read as a full decision further down.
  compact.erase("queueBefore");
  compact["kind"] = "replaceCurrent";
  compact["favoriteIndexBefore"] = 2;
  compact["selectionsBefore"] = json::parse(R"({"p1":{"state":"unreviewed","level":0}})");
  auto decision = decodeJsonValue<PhotoSelectionDecision>(compact);
  ASSERT_TRUE(decision) << decision.error().description();
  EXPECT_TRUE(decision->isCompact());
  EXPECT_EQ(decision->favoriteIndexBefore, 2);

  // Written now: the required queue, headed by the challenger, marked compact, and neither list.
  auto written = encodeJsonValue(*decision);
  ASSERT_TRUE(written);
  // The expected output is the input plus a queue and a mark. Comparing whole objects also proves
  // that contendersBefore and eliminatedBefore are not written.
  json expected = compact;
  // The queue holds only the challenger, p2, which satisfies readers that require queueBefore
  // without storing the whole queue.
  expected["queueBefore"] = json::array({"p2"});
  expected["compact"] = true;
  EXPECT_EQ(*written, expected);
  EXPECT_EQ(decodeJsonValue<PhotoSelectionDecision>(*written).value(), *decision);

  // Without the mark, a queue of the challenger alone is a full decision (the last of its round).
  json unmarked = expected;
  // A queue of just p2 is also what a full decision has when one photo is left, so the contents
  // cannot tell the two forms apart and the mark has to.
  unmarked.erase("compact");
  EXPECT_FALSE(decodeJsonValue<PhotoSelectionDecision>(unmarked)->isCompact());
  json wrongKind = expected;
  // A mark that is not a boolean fails the decode; ignoring it would silently turn a compact
  // decision into a full one.
  wrongKind["compact"] = "yes";
  EXPECT_FALSE(decodeJsonValue<PhotoSelectionDecision>(wrongKind));
}

TEST(PhotoSelectionRecords, WorkspaceRoundTripsAndWritesComparisonsOnlyWhenPresent) {
  // Every workspace key is optional when reading. When writing, cursors and selections appear even
  // if empty, while comparisons is left out until there is one.
  EXPECT_EQ(decodeJson<PhotoSelectionWorkspace>("{}"), PhotoSelectionWorkspace{});
  EXPECT_EQ(encodeJson(PhotoSelectionWorkspace{}), R"({"cursors":{},"selections":{}})");

  // Starting a round and deciding once gives the workspace a cursor with a recorded decision, so
  // the round trip covers nested records and not only empty maps.
  PhotoSelectionWorkspace workspace = PhotoSelectionEngine::start(
      "unassigned", std::nullopt, {"p1", "p2", "p3"}, {}, Date::fromSecondsSince1970(1'700'000'000));
  workspace = PhotoSelectionEngine::decide(PhotoSelectionDecisionKind::replaceCurrent, "unassigned",
                                           workspace, Date::fromSecondsSince1970(1'700'000'060));
  PhotoComparisonDefinition definition;
  definition.comparisonID = kOther;
  definition.filter =
      PhotoComparisonFilterSpec::normalized({{kAttribute, {Choice::value(kB), Choice::unassigned()}}});
  definition.participantIDs = {"p1"};
  // The non-default origin is used because the default is not written, so losing this field would
  // show up as a difference.
  definition.origin = PhotoComparisonOrigin::filmstripSnapshot;
  workspace.comparisons[definition.cursorKey()] = definition;

  const auto text = encodeJson(workspace);
  ASSERT_TRUE(text);
  EXPECT_EQ(decodeJson<PhotoSelectionWorkspace>(*text), workspace);
  // The lookup takes the identifier, while the map is keyed by cursorKey, so this also checks that
  // the two agree.
  EXPECT_EQ(workspace.comparison(kOther), definition);
  // A photo without a stored mark reads as untouched, so callers need not check for a missing
  // entry.
  EXPECT_EQ(workspace.selection("p9"), PortablePhotoSelection::untouched());
}

TEST(PhotoSelectionRecords, ComparisonDefinitionDefaultsAndOrigin) {
  // Holds just the required fields; origin and participantIDs are missing and must be filled in by
  // decoding.
  const json minimal = json::parse(R"({"comparisonID":"22222222-2222-4222-8222-222222222222",
    "filter":{"constraints":[]},"createdAt":"2024-05-17T08:09:10Z","updatedAt":"2024-05-17T08:09:10Z"})");
  auto definition = decodeJsonValue<PhotoComparisonDefinition>(minimal);
  ASSERT_TRUE(definition) << definition.error().description();
  EXPECT_EQ(definition->origin, PhotoComparisonOrigin::attributeFilter);
  EXPECT_TRUE(definition->participantIDs.empty());
  EXPECT_EQ(definition->cursorKey(), "22222222-2222-4222-8222-222222222222");
  auto written = *encodeJsonValue(*definition);
  // The default origin is left out on writing, and decoding supplies attributeFilter again, so
  // nothing is lost. The participant list is written even when empty.
  EXPECT_FALSE(written.contains("origin"));
  EXPECT_EQ(written["participantIDs"], json::array());

  definition->origin = PhotoComparisonOrigin::filmstripSnapshot;
  EXPECT_EQ((*encodeJsonValue(*definition))["origin"], "filmstripSnapshot");

  json badOrigin = minimal;
  // An unknown origin fails the decode. The default applies only when the key is absent, never as
  // a fallback for bad text.
  badOrigin["origin"] = "manual";
  EXPECT_FALSE(decodeJsonValue<PhotoComparisonDefinition>(badOrigin));
  json noFilter = minimal;
  noFilter.erase("filter");
  EXPECT_FALSE(decodeJsonValue<PhotoComparisonDefinition>(noFilter));
}

TEST(PhotoComparisonFilters, ConstraintsAlternateAttributeAndChoicesAndKeepTheirOrder) {
  // Decoding keeps the file's order and duplicates; only the initialisers normalise.
  const std::string text = R"({"constraints":["11111111-1111-4111-8111-111111111111",
    [{"value":"0B000000-0000-4000-8000-000000000000"},{"unassigned":true},{"unassigned":true}]]})";
  // The constraints are a flat array in which each attribute identifier is followed by its list of
  // choices. The repeated unassigned choice must survive decoding.
  auto spec = decodeJson<PhotoComparisonFilterSpec>(text);
  ASSERT_TRUE(spec) << spec.error().description();
  EXPECT_EQ(spec->constraints.at(kAttribute),
            (std::vector{Choice::value(kB), Choice::unassigned(), Choice::unassigned()}));
  EXPECT_EQ(decodeJson<PhotoComparisonFilterSpec>(*encodeJson(*spec)), *spec);

  // In turn: no constraints key, an object in place of the array, an attribute without its
  // choices, text that is not an identifier, a choice with neither a value nor unassigned, and the
  // same attribute listed twice.
  const char* bad[] = {
      R"({})",
      R"({"constraints":{}})",
      R"({"constraints":["11111111-1111-4111-8111-111111111111"]})",
      R"({"constraints":["not a uuid",[]]})",
      R"({"constraints":["11111111-1111-4111-8111-111111111111",[{}]]})",
      R"({"constraints":["11111111-1111-4111-8111-111111111111",[],"11111111-1111-4111-8111-111111111111",[]]})",
  };
  for (const char* input : bad) EXPECT_FALSE(decodeJson<PhotoComparisonFilterSpec>(input)) << input;
}

TEST(PhotoComparisonFilters, NormalFormIdentityAndMatching) {
  // Normalising drops kOther, because an empty list constrains nothing, and sorts the choices of
  // kAttribute with unassigned first and the values ascending, so B, unassigned, A becomes
  // unassigned, A, B.
  const auto spec = PhotoComparisonFilterSpec::normalized(
      {{kOther, {}}, {kAttribute, {Choice::value(kB), Choice::unassigned(), Choice::value(kA)}}});
  ASSERT_EQ(spec.constraints.size(), 1u);
  EXPECT_EQ(spec.constraints.at(kAttribute),
            (std::vector{Choice::unassigned(), Choice::value(kA), Choice::value(kB)}));
  EXPECT_EQ(spec.identityKey(),
            "11111111-1111-4111-8111-111111111111=\u2205,0A000000-0000-4000-8000-000000000000,"
            "0B000000-0000-4000-8000-000000000000");

  // Order and repetition change equality, never identity.
  PhotoComparisonFilterSpec reordered;
  // The same three choices in another order and with A twice. As plain values the filters differ,
  // yet the identity key matches, and going through the browse filter brings back the normal form.
  reordered.constraints[kAttribute] = {Choice::value(kA), Choice::value(kB), Choice::unassigned(),
                                       Choice::value(kA)};
  EXPECT_NE(reordered, spec);
  EXPECT_EQ(reordered.identityKey(), spec.identityKey());
  EXPECT_EQ(PhotoComparisonFilterSpec::fromBrowseFilter(reordered.browseFilter()), spec);

  // An attribute with no choices disappears, leaving a filter that accepts every photo, even one
  // with no attribute map, and whose key is "all".
  const auto empty = PhotoComparisonFilterSpec::normalized({{kAttribute, {}}});
  EXPECT_TRUE(empty.isAllPhotos());
  EXPECT_EQ(empty.identityKey(), "all");
  EXPECT_TRUE(empty.matches(nullptr));

  const auto unassignedOnly = PhotoComparisonFilterSpec::normalized({{kAttribute, {Choice::unassigned()}}});
  LiveShootingPhotoAttributeMap withValue;
  withValue.set(kAttribute, kA);
  LiveShootingPhotoAttributeMap otherAttribute;
  otherAttribute.set(kOther, kA);
  // A photo is unassigned for an attribute when it has no map at all or when its map lacks that
  // attribute. A value for kOther therefore does not matter, while one for kAttribute rules the
  // photo out.
  EXPECT_TRUE(unassignedOnly.matches(nullptr));
  EXPECT_TRUE(unassignedOnly.matches(&otherAttribute));
  EXPECT_FALSE(unassignedOnly.matches(&withValue));

  // Attributes combine with AND.
  auto both = PhotoComparisonFilterSpec::normalized(
      {{kAttribute, {Choice::value(kA)}}, {kOther, {Choice::value(kA)}}});
  // Copying withValue and adding kOther gives a photo that meets both constraints. The original
  // has only kAttribute and must fail, which it would not if one match were enough.
  LiveShootingPhotoAttributeMap all = withValue;
  all.set(kOther, kA);
  EXPECT_FALSE(both.matches(&withValue));
  EXPECT_TRUE(both.matches(&all));
}

TEST(PhotoSelectionKeys, GroupAndComparisonKeysShareTheUpperCaseText) {
  // The input is in lower case on purpose: keys are built from the parsed identifier, so the
  // spelling it arrived in cannot produce a second key.
  const UUID id = *UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  EXPECT_EQ(PhotoSelectionEngine::groupKey(std::nullopt), "unassigned");
  EXPECT_EQ(PhotoSelectionEngine::groupKey(id), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  // Groups and comparisons use the same key text, so a cursor is found in the same way for both,
  // and only the identifiers keep their entries apart.
  EXPECT_EQ(PhotoSelectionEngine::comparisonKey(id), PhotoSelectionEngine::groupKey(id));
}

}  // namespace
}  // namespace kelmora
