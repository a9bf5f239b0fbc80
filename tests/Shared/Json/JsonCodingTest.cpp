// Guards against records that decode leniently (a missing key, a wrong kind or a number that does not
// fit slipping through) and against a writer whose bytes differ from the shooting-file form.
#include "Shared/Json/JsonCoding.hpp"

#include "Shared/Foundation/Date.hpp"
#include "Shared/Foundation/UUID.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kelmora {
namespace {

// Builds one sample record, writes and reads it through `encodeJson`, `decodeJson` and their tree
// and text variants, then spoils one thing at a time to pin the resulting error kind and path.
// `makeSample` and `kSampleText` describe the same record in two forms, so a change to a field
// must reach both as well as the two conversion functions of `Sample`. `sampleJson` gives a test
// its own parsed copy to damage. Two tables drive parameterised suites, one for bad field values
// and one for integer literals at the edges of 64 bits. The remaining tests cover dates, UUID
// keys, fixed arrays, escaping and pretty text.
enum class Mood { calm, busy };
// Spellings are matched exactly: `"Busy"` with a capital is refused as invalidValue in the table
// of bad values below.
inline constexpr EnumName<Mood> kMoodNames[] = {{Mood::calm, "calm"}, {Mood::busy, "busy"}};
// Ties the name table to `Mood`, so the reader and writer calls below can take the enum like any
// other field. A value with no entry in the table cannot be written.
KELMORA_JSON_ENUM(Mood, kMoodNames)

struct Item {
  std::string label;
  double weight = 0;
  // Defaulted, so a newly added field joins the round-trip comparison without further work.
  friend bool operator==(const Item&, const Item&) = default;
};

// nlohmann finds this pair of functions by argument-dependent lookup, so they must stay in the
// same namespace as `Item`.
void to_json(nlohmann::json& j, const Item& item) {
  JsonObjectWriter w(j);
  w.field("label", item.label);
  w.field("weight", item.weight);
}

// The key given here is only the last part of a reported path. Inside a `Sample` the enclosing
// field and index come first, as in `items[1].weight`.
void from_json(const nlohmann::json& j, Item& item) {
  JsonObjectReader r(j);
  r.required("label", item.label);
  r.required("weight", item.weight);
}

struct Sample {
  std::string name;
  std::int32_t count = 0;
  std::int64_t big = 0;
  // One byte wide so that 256 and -1 are out of range although both are ordinary JSON integers.
  std::uint8_t small = 0;
  double ratio = 0;
  // A float has its own range and its own shortest text: 1e39 fits a double but is refused here,
  // and 0.1f must be written as `0.1`, not as the longer digits of its value widened to double.
  float gain = 0;
  bool flag = false;
  UUID id;
  Date createdAt;
  Mood mood = Mood::calm;
  std::vector<Item> items;
  std::map<std::string, double> weights;
  std::set<UUID> tags;
  std::optional<std::string> note;
  std::optional<Item> extra;
  // Not a `std::optional`: an absent or null key leaves the 7 set here in place.
  int withDefault = 7;
  friend bool operator==(const Sample&, const Sample&) = default;
};

void to_json(nlohmann::json& j, const Sample& s) {
  JsonObjectWriter w(j);
  w.field("name", s.name);
  w.field("count", s.count);
  w.field("big", s.big);
  w.field("small", s.small);
  w.field("ratio", s.ratio);
  w.field("gain", s.gain);
  w.field("flag", s.flag);
  w.field("id", s.id);
  w.field("createdAt", s.createdAt);
  w.field("mood", s.mood);
  w.field("items", s.items);
  w.field("weights", s.weights);
  w.field("tags", s.tags);
  // An empty optional leaves its key out altogether instead of writing null, which is why `extra`
  // does not appear in `kSampleText`.
  w.optional("note", s.note);
  w.optional("extra", s.extra);
  // Written unconditionally, so the key is present even while the value is still the default.
  w.field("withDefault", s.withDefault);
}

void from_json(const nlohmann::json& j, Sample& s) {
  JsonObjectReader r(j);
  r.required("name", s.name);
  r.required("count", s.count);
  r.required("big", s.big);
  r.required("small", s.small);
  r.required("ratio", s.ratio);
  r.required("gain", s.gain);
  r.required("flag", s.flag);
  r.required("id", s.id);
  r.required("createdAt", s.createdAt);
  r.required("mood", s.mood);
  r.required("items", s.items);
  r.required("weights", s.weights);
  r.required("tags", s.tags);
  r.optional("note", s.note);
  r.optional("extra", s.extra);
  // Reads into a plain int that already holds its default, so the target must be initialised
  // before this call.
  r.optional("withDefault", s.withDefault);
}

// The parse result is dereferenced unchecked, so the literal must stay a valid UUID with its
// hyphens; the same digits without them are refused in the table below.
const UUID kId = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

// Each value is picked to show a writer's slip: the slash and the tab need escapes, 2.0 must keep
// its fraction, and the weights are given out of key order. `extra` stays empty and `withDefault`
// keeps its 7.
Sample makeSample() {
  Sample s;
  s.name = "Studio/North";
  s.count = -3;
  // A double cannot hold this value; a detour through one would round it up to
  // 9223372036854775808.
  s.big = std::numeric_limits<std::int64_t>::max();
  s.small = 255;
  s.ratio = 2.0;
  s.gain = 0.1f;
  s.flag = true;
  s.id = kId;
  s.createdAt = Date::fromSecondsSince1970(1700000000);
  s.mood = Mood::busy;
  s.items = {{"a", 1.5}, {"b", -0.25}};
  s.weights = {{"z", 1.0}, {"a", 0.5}};
  s.tags = {kId};
  s.note = "tab\there";
  return s;
}

// The exact bytes expected, with keys sorted and no white space. These are raw strings, so `\/`
// and `\t` are two characters each, as they stand in the file. The pieces are joined without a
// separator, so each must carry its own commas.
const char* const kSampleText =
    R"({"big":9223372036854775807,"count":-3,"createdAt":"2023-11-14T22:13:20Z","flag":true,)"
    R"("gain":0.1,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","items":[{"label":"a","weight":1.5},)"
    R"({"label":"b","weight":-0.25}],"mood":"busy","name":"Studio\/North","note":"tab\there","ratio":2.0,)"
    R"("small":255,"tags":["E621E1F8-C36C-495A-93FC-0C247A3E6E5F"],"weights":{"a":0.5,"z":1.0},)"
    R"("withDefault":7})";

// Parsed with nlohmann directly rather than `parseJsonText`, so the tests that damage a field
// exercise the decoding of a tree and not the text reader.
nlohmann::json sampleJson() {
  return nlohmann::json::parse(kSampleText);
}

TEST(JsonCodingTest, WritesSortedCompactTextWithEscapedSlashesAndReadsItBack) {
  const auto text = encodeJson(makeSample());
  ASSERT_TRUE(text.has_value()) << text.error().description();
  // Compares bytes, so key order, number form and escapes all count, not just the meaning of the
  // JSON.
  EXPECT_EQ(*text, kSampleText);

  const auto decoded = decodeJson<Sample>(*text);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().description();
  EXPECT_EQ(*decoded, makeSample());
  EXPECT_EQ(decoded->name, "Studio/North");
}

TEST(JsonCodingTest, EveryMissingOrNullRequiredKeyFailsWithItsName) {
  // A field newly read with `required` has to be added to this list by hand, or its absence goes
  // untested.
  for (const char* key : {"name", "count", "big", "small", "ratio", "gain", "flag", "id", "createdAt", "mood",
                          "items", "weights", "tags"}) {
    for (const bool asNull : {false, true}) {
      // A fresh copy for each pass; otherwise an earlier key would still be missing and its name
      // would be reported instead.
      auto j = sampleJson();
      if (asNull) {
        j[key] = nullptr;
      } else {
        j.erase(key);
      }
      const auto decoded = decodeJsonValue<Sample>(j);
      ASSERT_FALSE(decoded.has_value()) << key;
      // Null is reported as a missing key, not as a wrong kind.
      EXPECT_EQ(decoded.error().kind, JsonErrorKind::missingKey) << key;
      EXPECT_EQ(decoded.error().path, key);
    }
  }
}

TEST(JsonCodingTest, NullAndAbsentOptionalsReadTheSameAndUnknownKeysAreIgnored) {
  auto withNulls = sampleJson();
  withNulls["note"] = nullptr;
  withNulls["extra"] = nullptr;
  withNulls["withDefault"] = nullptr;
  withNulls["somethingNew"] = {{"nested", true}};
  auto absent = sampleJson();
  // `extra` needs no erasing because the sample text never had it.
  absent.erase("note");
  absent.erase("withDefault");

  const auto a = decodeJsonValue<Sample>(withNulls);
  const auto b = decodeJsonValue<Sample>(absent);
  ASSERT_TRUE(a.has_value()) << a.error().description();
  ASSERT_TRUE(b.has_value()) << b.error().description();
  EXPECT_EQ(*a, *b);
  EXPECT_FALSE(a->note.has_value());
  EXPECT_EQ(a->withDefault, 7);

  auto sample = makeSample();
  sample.note.reset();
  // Looks at the tree rather than the text: a key holding null would count as 1 here.
  EXPECT_EQ(encodeJsonValue(sample)->count("note"), 0u);
}

// `value` is JSON text put in place of the member `key`. `path` is where the error must point,
// which lies deeper than `key` when an element or a nested field is at fault.
struct BadValueCase {
  const char* key;
  const char* value;
  JsonErrorKind kind;
  const char* path;
};

class JsonCodingBadValueTest : public testing::TestWithParam<BadValueCase> {};

TEST_P(JsonCodingBadValueTest, FailsWithKindAndPath) {
  const auto& c = GetParam();
  auto j = sampleJson();
  // The value is parsed, so a string case has to bring its own quotes: `"1"` in quotes is a
  // string, while a bare 1 is a number.
  j[c.key] = nlohmann::json::parse(c.value);
  const auto decoded = decodeJsonValue<Sample>(j);
  ASSERT_FALSE(decoded.has_value()) << c.key << "=" << c.value;
  EXPECT_EQ(decoded.error().kind, c.kind) << decoded.error().description();
  EXPECT_EQ(decoded.error().path, c.path);
}

// The range cases sit one step past the limit: 2147483648 and -2147483649 for 32 bits, 256 and -1
// for the byte. A number with a fraction given to an integer counts as outOfRange, not wrongKind.
// For `createdAt`, text that is no date is invalidValue while a number is wrongKind.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonCodingBadValueTest,
    testing::Values(
        BadValueCase{"name", "5", JsonErrorKind::wrongKind, "name"},
        BadValueCase{"count", R"("1")", JsonErrorKind::wrongKind, "count"},
        BadValueCase{"flag", "1", JsonErrorKind::wrongKind, "flag"},
        BadValueCase{"ratio", R"("2")", JsonErrorKind::wrongKind, "ratio"},
        BadValueCase{"items", "{}", JsonErrorKind::wrongKind, "items"},
        BadValueCase{"weights", "[]", JsonErrorKind::wrongKind, "weights"},
        BadValueCase{"id", R"("E621E1F8C36C495A93FC0C247A3E6E5F")", JsonErrorKind::invalidValue, "id"},
        BadValueCase{"createdAt", R"("yesterday")", JsonErrorKind::invalidValue, "createdAt"},
        BadValueCase{"createdAt", "1700000000", JsonErrorKind::wrongKind, "createdAt"},
        BadValueCase{"mood", R"("Busy")", JsonErrorKind::invalidValue, "mood"},
        BadValueCase{"count", "2147483648", JsonErrorKind::outOfRange, "count"},
        BadValueCase{"count", "-2147483649", JsonErrorKind::outOfRange, "count"},
        BadValueCase{"count", "1.5", JsonErrorKind::outOfRange, "count"},
        BadValueCase{"count", "1e30", JsonErrorKind::outOfRange, "count"},
        BadValueCase{"small", "256", JsonErrorKind::outOfRange, "small"},
        BadValueCase{"small", "-1", JsonErrorKind::outOfRange, "small"},
        BadValueCase{"big", "9223372036854775808", JsonErrorKind::outOfRange, "big"},
        BadValueCase{"gain", "1e39", JsonErrorKind::outOfRange, "gain"},
        BadValueCase{"items", R"([{"label":"a","weight":1},{"label":"b"}])", JsonErrorKind::missingKey,
                     "items[1].weight"},
        BadValueCase{"items", R"([{"label":"a","weight":1},7])", JsonErrorKind::wrongKind, "items[1]"},
        BadValueCase{"weights", R"({"x":"heavy"})", JsonErrorKind::wrongKind, "weights.x"},
        BadValueCase{"tags", R"(["E621E1F8-C36C-495A-93FC-0C247A3E6E5F","x"])", JsonErrorKind::invalidValue,
                     "tags[1]"},
        BadValueCase{"extra", R"({"label":1,"weight":1})", JsonErrorKind::wrongKind, "extra.label"}));

TEST(JsonCodingTest, NumbersKeepTheirKindAndIntegersStayExact) {
  auto j = sampleJson();
  j["count"] = 3.0;  // an integral double is an integer
  j["ratio"] = 2;    // an integer is a valid double
  // The lowest 64-bit value, which has no positive counterpart, so reading the digits first and
  // negating afterwards would overflow.
  j["big"] = std::numeric_limits<std::int64_t>::min();
  const auto decoded = decodeJsonValue<Sample>(j);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().description();
  EXPECT_EQ(decoded->count, 3);
  EXPECT_EQ(decoded->ratio, 2.0);
  EXPECT_EQ(decoded->big, std::numeric_limits<std::int64_t>::min());

  // Past the signed range, so the writer must keep unsigned values apart; as a double this would
  // round to 18446744073709551616.
  EXPECT_EQ(*encodeJson(std::vector<std::uint64_t>{std::numeric_limits<std::uint64_t>::max()}),
            "[18446744073709551615]");
  EXPECT_EQ(*encodeJson(std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::max()}),
            "[9223372036854775807]");
  // A whole double keeps its `.0`, so its text still shows a floating-point number, unlike the
  // integers above.
  EXPECT_EQ(*encodeJson(std::vector<double>{1.0, 1e20, 0.1}), "[1.0,1e+20,0.1]");
  EXPECT_EQ(*decodeJson<std::vector<std::int64_t>>("[9223372036854775807]"),
            std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::max()});
}

// An integer literal either decodes to exactly its value or is refused; none may be taken as the
// rounded double nlohmann reads it as.
struct IntegerLiteralCase {
  std::string literal;
  std::optional<std::int64_t> asInt64;    // absent: refused
  std::optional<std::uint64_t> asUInt64;  // absent: refused
};

// GoogleTest finds this by argument-dependent lookup and prints the literal when a case fails.
void PrintTo(const IntegerLiteralCase& c, std::ostream* os) {
  *os << c.literal;
}

class JsonIntegerLiteralTest : public testing::TestWithParam<IntegerLiteralCase> {};

// Decodes each literal once as signed and once as unsigned, since many fit only one of the two. A
// refusal must be outOfRange in either case, also for -1 read as unsigned and for 1.5.
TEST_P(JsonIntegerLiteralTest, DecodesExactlyOrIsRefused) {
  const auto& c = GetParam();
  const auto signedValue = decodeJson<std::int64_t>(c.literal);
  const auto unsignedValue = decodeJson<std::uint64_t>(c.literal);
  if (c.asInt64) {
    ASSERT_TRUE(signedValue.has_value()) << signedValue.error().description();
    EXPECT_EQ(*signedValue, *c.asInt64);
  } else {
    ASSERT_FALSE(signedValue.has_value()) << *signedValue;
    EXPECT_EQ(signedValue.error().kind, JsonErrorKind::outOfRange);
  }
  if (c.asUInt64) {
    ASSERT_TRUE(unsignedValue.has_value()) << unsignedValue.error().description();
    EXPECT_EQ(*unsignedValue, *c.asUInt64);
  } else {
    ASSERT_FALSE(unsignedValue.has_value()) << *unsignedValue;
    EXPECT_EQ(unsignedValue.error().kind, JsonErrorKind::outOfRange);
  }
}

constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kUInt64Max = std::numeric_limits<std::uint64_t>::max();
// 2^63 is 9223372036854775808, one more than `kInt64Max`. The shift is done on an unsigned one
// because the result does not fit a signed 64-bit integer.
const std::uint64_t kTwo63 = std::uint64_t{1} << 63;

// Most of these lie where doubles are too coarse. -9223372036854775809 rounds to -2^63, which
// would pass for a valid minimum, and 9223372036854775807.0 rounds up to 2^63, which would wrongly
// be refused. -92233720368547758090e-1 is the first of these again, one below the minimum, behind
// an exponent. Zero stays zero under a huge exponent, 0.5e1 is the integer 5, and 1e-1 is no
// integer at all.
INSTANTIATE_TEST_SUITE_P(
    Literals, JsonIntegerLiteralTest,
    testing::Values(IntegerLiteralCase{"-9223372036854775808", kInt64Min, std::nullopt},
                    IntegerLiteralCase{"-9223372036854775809", std::nullopt, std::nullopt},
                    IntegerLiteralCase{"-9223372036854775808.0", kInt64Min, std::nullopt},
                    IntegerLiteralCase{"-9223372036854775809.0", std::nullopt, std::nullopt},
                    IntegerLiteralCase{"-92233720368547758090e-1", std::nullopt, std::nullopt},
                    IntegerLiteralCase{"-9.223372036854775808e18", kInt64Min, std::nullopt},
                    IntegerLiteralCase{"-18446744073709551616", std::nullopt, std::nullopt},
                    IntegerLiteralCase{"9223372036854775807", kInt64Max, kInt64Max},
                    IntegerLiteralCase{"9223372036854775807.0", kInt64Max, kInt64Max},
                    IntegerLiteralCase{"9223372036854775808", std::nullopt, kTwo63},
                    IntegerLiteralCase{"18446744073709551615", std::nullopt, kUInt64Max},
                    IntegerLiteralCase{"18446744073709551615.00", std::nullopt, kUInt64Max},
                    IntegerLiteralCase{"18446744073709551616", std::nullopt, std::nullopt},
                    IntegerLiteralCase{"1e2", 100, 100}, IntegerLiteralCase{"0.5e1", 5, 5},
                    IntegerLiteralCase{"3.0", 3, 3}, IntegerLiteralCase{"0e999999999999", 0, 0},
                    IntegerLiteralCase{"-1", -1, std::nullopt},
                    IntegerLiteralCase{"1.5", std::nullopt, std::nullopt},
                    IntegerLiteralCase{"1e-1", std::nullopt, std::nullopt},
                    IntegerLiteralCase{"1e30", std::nullopt, std::nullopt}));

TEST(JsonCodingTest, IntegralLiteralsStayNumbersForDoubles) {
  EXPECT_EQ(*decodeJson<double>("1e2"), 100.0);
  // The same literal is refused as an integer above, but a double target accepts it and rounds to
  // the nearest value, -2^63.
  EXPECT_EQ(*decodeJson<double>("-9223372036854775809"), -9223372036854775808.0);
  // -0.0 compares equal to 0.0, so only the sign bit shows whether the minus survived.
  EXPECT_TRUE(std::signbit(*decodeJson<double>("-0.0")));
  EXPECT_EQ(*decodeJson<std::vector<double>>("[0.25,1e20]"), (std::vector<double>{0.25, 1e20}));
  // The document keeps its shape: objects, arrays and keys as nlohmann builds them.
  const auto parsed = parseJsonText(R"({"a":[1,{"b":null}],"c":"x","a2":true})");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, nlohmann::json::parse(R"({"a":[1,{"b":null}],"c":"x","a2":true})"));
  EXPECT_EQ(parseJsonText("[1,").error().kind, JsonErrorKind::syntax);
}

TEST(JsonCodingTest, NonFiniteNumbersAreRefusedWithTheirPath) {
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
    auto sample = makeSample();
    // The second item is spoiled, not the first, so the path proves that the index is counted.
    sample.items[1].weight = bad;
    const auto text = encodeJson(sample);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().kind, JsonErrorKind::nonFinite);
    EXPECT_EQ(text.error().path, "items[1].weight");
  }
  auto sample = makeSample();
  // The float field is checked as well, and its path has no index because it sits at the top
  // level.
  sample.gain = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(encodeJson(sample).error().path, "gain");

  // A value assembled with the plain nlohmann API is checked by the writer as well.
  nlohmann::json raw = {{"a", {{"b", std::numeric_limits<double>::quiet_NaN()}}}};
  // No `JsonObjectWriter` took part in building this tree, so the path `a.b` has to come from the
  // text writer's own walk.
  const auto text = writeJsonText(raw);
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().kind, JsonErrorKind::nonFinite);
  EXPECT_EQ(text.error().path, "a.b");
}

TEST(JsonCodingTest, DatesTravelAsWholeSecondUtcText) {
  auto j = sampleJson();
  // 23:59:59.750 at +01:30 is 22:29:59.750 in UTC; the fraction is then dropped, giving 22:29:59.
  j["createdAt"] = "2024-02-29T23:59:59.750+01:30";
  const auto decoded = decodeJsonValue<Sample>(j);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().description();
  EXPECT_EQ(decoded->createdAt.iso8601String(), "2024-02-29T22:29:59Z");
  // Checks the stored value too, as the text alone would not show a fraction still held inside the
  // date.
  EXPECT_EQ(decoded->createdAt.secondsSince1970(), std::floor(decoded->createdAt.secondsSince1970()));

  // However close to the next second, the time is cut and not rounded: the result stays at :20.
  EXPECT_EQ(*encodeJson(*decodeJson<Date>(R"("2023-11-14T22:13:20.99999999999Z")")),
            R"("2023-11-14T22:13:20Z")");
  // Half a second before 1970 is -0.5. Rounding down gives -1, which is 23:59:59; cutting towards
  // zero would give midnight of 1970-01-01.
  EXPECT_EQ(*encodeJson(*decodeJson<Date>(R"("1969-12-31T23:59:59.5Z")")), R"("1969-12-31T23:59:59Z")");

  // A second pass must change nothing, so saving a record that was just read yields the same
  // bytes.
  const auto once = encodeJson(*decoded);
  const auto twice = encodeJson(*decodeJson<Sample>(*once));
  EXPECT_EQ(*once, *twice);
}

TEST(JsonCodingTest, UnwritableDatesAndEnumCasesAreRefused) {
  auto sample = makeSample();
  // A date that is not a number is reported as nonFinite, whereas a finite one past the last
  // four-digit year is invalidValue.
  sample.createdAt = Date::fromSecondsSince1970(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(encodeJson(sample).error().kind, JsonErrorKind::nonFinite);
  sample.createdAt = Date::fromSecondsSince1970(253402300800.0);  // year 10000
  EXPECT_EQ(encodeJson(sample).error().kind, JsonErrorKind::invalidValue);
  // Starts over from a good sample, since the unwritable date would otherwise still be there to
  // cause the failure.
  sample = makeSample();
  // Valid C++, as a scoped enum is backed by int, but 9 has no entry in `kMoodNames`.
  sample.mood = static_cast<Mood>(9);
  EXPECT_EQ(encodeJson(sample).error().kind, JsonErrorKind::invalidValue);
  EXPECT_EQ(encodeJson(sample).error().path, "mood");
}

TEST(JsonCodingTest, MalformedTextIsASyntaxError) {
  // One level past the limit. The counterpart below, with exactly `kMaxJsonDepth` levels, must
  // pass, so the two together fix the boundary.
  const std::string deep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  // Cut-off text, trailing text, single quotes, a trailing comma and broken UTF-8: the byte C3
  // opens a two-byte sequence that 28 cannot continue.
  for (const std::string& text : {std::string("{"), std::string(R"({"a":1} x)"), std::string("{'a':1}"),
                                  std::string("[1,]"), std::string("\"\xC3\x28\""), deep}) {
    // The target is a plain JSON tree, which has no fields or kinds to check, so a failure can
    // only come from the text.
    const auto decoded = decodeJson<nlohmann::json>(text);
    ASSERT_FALSE(decoded.has_value()) << text.substr(0, 20);
    EXPECT_EQ(decoded.error().kind, JsonErrorKind::syntax);
  }
  const std::string allowed = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(decodeJson<nlohmann::json>(allowed).has_value());
  // Brackets inside strings do not count as nesting.
  EXPECT_TRUE(decodeJson<std::string>("\"" + std::string(2000, '[') + "\"").has_value());
}

TEST(JsonCodingTest, WriterEscapesControlsAndRefusesBrokenUtf8) {
  EXPECT_EQ(*encodeJson(std::string("a\"b\\c/\n\x01\xC3\xA9")), R"("a\"b\\c\/\n\u0001)"
                                                                "\xC3\xA9\"");
  const auto broken = encodeJson(std::string("\xC3\x28"));
  ASSERT_FALSE(broken.has_value());
  // Broken UTF-8 is invalidValue when writing; the same bytes count as a syntax error when
  // reading.
  EXPECT_EQ(broken.error().kind, JsonErrorKind::invalidValue);
  EXPECT_EQ(*decodeJson<std::string>(R"("a\/b")"), "a/b");
}

TEST(JsonCodingTest, UuidKeyedMapsUseUpperCaseKeysAndRefuseSpellingCollisions) {
  using ById = std::map<UUID, int>;
  const ById byId = {{kId, 1}};
  EXPECT_EQ(*encodeJson(byId), R"({"E621E1F8-C36C-495A-93FC-0C247A3E6E5F":1})");
  // Lower-case keys are accepted on reading, though the writer produces upper case.
  EXPECT_EQ(*decodeJson<ById>(R"({"e621e1f8-c36c-495a-93fc-0c247a3e6e5f":1})"), byId);

  // As JSON these are two different keys, so a check for duplicate names passes them; they collide
  // only once both are parsed into the same UUID.
  const char* collidingText =
      R"({"e621e1f8-c36c-495a-93fc-0c247a3e6e5f":1,"E621E1F8-C36C-495A-93FC-0C247A3E6E5F":2})";
  const auto collision = decodeJson<std::unordered_map<UUID, int>>(collidingText);
  ASSERT_FALSE(collision.has_value());
  EXPECT_EQ(collision.error().kind, JsonErrorKind::invalidValue);
  // The ordered map is tried as well as the unordered one above, so neither container may quietly
  // keep just one of the two values.
  EXPECT_EQ(decodeJson<ById>(collidingText).error().kind, JsonErrorKind::invalidValue);
  // The text's order ("B…" before "a…") is not the keys' own here: each still goes in.
  const auto unordered = decodeJson<ById>(
      R"({"B0000000-0000-4000-8000-000000000000":2,"a0000000-0000-4000-8000-000000000000":1})");
  ASSERT_TRUE(unordered.has_value());
  EXPECT_EQ(*unordered, (ById{{*UUID::parse("A0000000-0000-4000-8000-000000000000"), 1},
                              {*UUID::parse("B0000000-0000-4000-8000-000000000000"), 2}}));
  // A key that is no UUID is named by its own text in the path, just as a bad value under a good
  // key is in the next check.
  EXPECT_EQ(decodeJson<ById>(R"({"x":1})").error().path, "x");
  EXPECT_EQ(decodeJson<ById>(R"({"E621E1F8-C36C-495A-93FC-0C247A3E6E5F":"1"})").error().path,
            "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST(JsonCodingTest, FixedArraysNeedTheirExactLength) {
  using Triple = std::array<double, 3>;
  EXPECT_EQ(*encodeJson(Triple{1, 0.5, -2}), "[1.0,0.5,-2.0]");
  EXPECT_EQ(*decodeJson<Triple>("[1,0.5,-2]"), (Triple{1, 0.5, -2}));
  // An array of the wrong length is invalidValue, not wrongKind, because the JSON kind itself is
  // right.
  EXPECT_EQ(decodeJson<Triple>("[1,2]").error().kind, JsonErrorKind::invalidValue);
  // The length is right here, so the third element is at fault. The root has no name, so the path
  // starts with the bracket.
  EXPECT_EQ(decodeJson<Triple>(R"([1,2,"3"])").error().path, "[2]");
}

TEST(JsonCodingTest, PrettyTextIsSortedAndEscapedToo) {
  const std::map<std::string, std::string> value = {{"b", "x/y"}, {"a", "z"}};
  // Two spaces of indent, a space after the colon and no newline at the end; slashes are escaped
  // as in the compact form.
  EXPECT_EQ(*encodeJsonPretty(value), "{\n  \"a\": \"z\",\n  \"b\": \"x\\/y\"\n}");
}

}  // namespace
}  // namespace kelmora
