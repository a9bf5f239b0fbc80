// Guards against a document reader that accepts what it must refuse (a key given twice, broken UTF-8,
// nesting past the limit, cut-off text) or refuses what the slower reader behind it accepts, and against
// a compact writer whose bytes drift from the shooting-file form (escapes, number forms, "\/").
#include "Shared/Json/JsonDocument.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace kelmora {
namespace {

std::string nested(int levels, const std::string& open, const std::string& inner, const std::string& close) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  text += inner;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

struct ReadCase {
  std::string name;
  std::string text;
  bool accepted;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class JsonTextReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(JsonTextReadTest, AcceptsOrRefusesAsJsonSays) {
  const auto& c = GetParam();
  const auto parsed = parseJsonText(std::string_view(c.text));
  if (c.accepted) {
    EXPECT_TRUE(parsed.has_value()) << parsed.error().description();
  } else {
    ASSERT_FALSE(parsed.has_value()) << parsed->dump();
    EXPECT_EQ(parsed.error().kind, JsonErrorKind::syntax);
  }
  // A text with room past its end is read where it lies, with the same verdict and value.
  std::string roomy;
  roomy.reserve(c.text.size() + kJsonReadAheadBytes);
  roomy.append(c.text);
  ASSERT_TRUE(JsonInputText(roomy).hasReadAheadRoom());
  const auto inPlace = parseJsonText(roomy);
  ASSERT_EQ(inPlace.has_value(), parsed.has_value());
  if (parsed) {
    EXPECT_EQ(*inPlace, *parsed);
  }
}

// A literal past 64 bits makes the fast reader give up, so the slow reader judges the rest of the text.
const std::string kPast64Bits = "18446744073709551616";

INSTANTIATE_TEST_SUITE_P(
    Documents, JsonTextReadTest,
    testing::Values(
        ReadCase{"duplicateKey", R"({"a":1,"b":2,"a":3})", false},
        ReadCase{"duplicateKeyNested", R"({"x":[{"k":1,"k":1}]})", false},
        ReadCase{"duplicateKeyBehindABigNumber", R"({"n":)" + kPast64Bits + R"(,"a":1,"a":2})", false},
        ReadCase{"duplicateKeyEscapedSpelling", R"({"a":1,"\u0061":2})", false},
        ReadCase{"sameKeyInTwoObjects", R"([{"a":1},{"a":2}])", true},
        ReadCase{"keysDifferingInCase", R"({"a":1,"A":2})", true},
        ReadCase{"loneContinuationByte", "\"a\x80\"", false},
        ReadCase{"overlongSlash", "\"\xC0\xAF\"", false},
        ReadCase{"encodedSurrogate", "\"\xED\xA0\x80\"", false},
        ReadCase{"pastU10FFFF", "\"\xF4\x90\x80\x80\"", false},
        ReadCase{"cutSequenceAtTheEnd", "\"\xE2\x82\"", false},
        ReadCase{"brokenUtf8InAKey", "{\"\xFF\":1}", false},
        ReadCase{"escapedLoneSurrogate", R"(["\ud800"])", false},
        ReadCase{"fourByteCharacter", "\"\xF0\x9F\x98\x80\"", true},
        ReadCase{"bigIntegerAsNumber", "[" + kPast64Bits + "]", true},
        ReadCase{"numberPastDouble", "[1e400]", false}, ReadCase{"leadingZero", "[01]", false},
        ReadCase{"bareFraction", "[1.]", false},
        ReadCase{"arraysAtTheLimit", nested(kMaxJsonDepth, "[", "", "]"), true},
        ReadCase{"arraysPastTheLimit", nested(kMaxJsonDepth + 1, "[", "", "]"), false},
        ReadCase{"objectsAtTheLimitHoldingAValue", nested(kMaxJsonDepth, R"({"a":)", "1", "}"), true},
        ReadCase{"objectsPastTheLimit", nested(kMaxJsonDepth + 1, R"({"a":)", "1", "}"), false},
        ReadCase{"cutAfterAKey", R"({"a":)", false}, ReadCase{"cutInsideAnArray", "[1,2", false},
        ReadCase{"cutInsideAString", R"({"a":"abc)", false},
        ReadCase{"cutBeforeTheLastBrace", R"({"a":{"b":1})", false}, ReadCase{"empty", "", false},
        ReadCase{"onlyWhiteSpace", " \n", false}, ReadCase{"unescapedControlCharacter", "[\"a\tb\"]", false},
        ReadCase{"byteOrderMark", "\xEF\xBB\xBF{\"a\":1}", true}, ReadCase{"scalarDocument", "\"x\"", true}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// A document read by an exit handler registered before the program's first read: the fast reader's
// implementation, picked at that first read, was destroyed before the handler ran and the read aborted
// with "pure virtual method called". The threadsafe death test runs this test in a fresh process, so
// the handler is registered before anything is read there.
TEST(JsonTextDeathTest, ADocumentReadByAnExitHandlerRegisteredBeforeTheFirstRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit([] {
          const auto parsed = parseJsonText(std::string_view(R"({"exit":[1,2]})"));
          std::_Exit(parsed && parsed->at("exit").size() == 2 ? 7 : 3);
        });
        (void)parseJsonText(std::string_view("[true]"));
        std::exit(0);
      },
      testing::ExitedWithCode(7), "");
}

TEST(JsonTextTest, NumbersKeepTheKindTheLiteralDenotes) {
  const auto parsed = parseJsonText(
      R"([3.0,1e2,-2.0,-0.0,2.5,9223372036854775807,-9223372036854775808,18446744073709551615,1e20,)" +
      kPast64Bits + "]");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().description();
  const auto& a = *parsed;
  EXPECT_TRUE(a[0].is_number_integer());
  EXPECT_EQ(a[0].get<std::int64_t>(), 3);
  EXPECT_TRUE(a[1].is_number_integer());
  EXPECT_EQ(a[2].get<std::int64_t>(), -2);
  ASSERT_TRUE(a[3].is_number_float());
  EXPECT_TRUE(std::signbit(a[3].get<double>()));
  EXPECT_TRUE(a[4].is_number_float());
  EXPECT_EQ(a[5].get<std::int64_t>(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(a[6].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(a[7].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  ASSERT_TRUE(a[8].is_number_float());  // 10^20 does not fit 64 bits
  EXPECT_EQ(a[8].get<double>(), 1e20);
  EXPECT_TRUE(a[9].is_number_float());
  // Without any literal past what the fast reader takes, the same values come out of it.
  const auto fast = parseJsonText(R"({"a":3.0,"b":-0.0,"c":9223372036854775807,"d":[1e2,0.5]})");
  ASSERT_TRUE(fast.has_value());
  EXPECT_TRUE((*fast)["a"].is_number_unsigned());
  EXPECT_TRUE((*fast)["b"].is_number_float());
  EXPECT_TRUE((*fast)["d"][0].is_number_unsigned());
  EXPECT_EQ((*fast)["c"].get<std::int64_t>(), std::numeric_limits<std::int64_t>::max());
}

TEST(JsonTextTest, ADuplicateKeyIsNamedInTheError) {
  const auto parsed = parseJsonText(R"({"photos":[],"photos":[]})");
  ASSERT_FALSE(parsed.has_value());
  EXPECT_NE(parsed.error().message.find("duplicate key \"photos\""), std::string::npos)
      << parsed.error().message;
}

// The streamed read gives every verdict the whole read gives, and hands elements over only when it
// leaves them out of the document.
TEST(JsonTextTest, AStreamedMemberKeepsEveryVerdictOfTheWholeRead) {
  struct Case {
    const char* name;
    std::string text;
    bool streamed;
    std::size_t elements;  // handed over, when streamed
  };
  const Case cases[] = {
      {"array member", R"({"a":1,"photos":[{"x":1},{"x":[2,3]}],"z":[3]})", true, 2},
      // Each element is placed where the one before it was: none may keep a member, a string or an
      // element of another.
      {"elements with other members and kinds",
       R"({"photos":[{"a":"a string longer than any kept inline","b":{"c":1,"d":"x"},"e":[1,2,3]},)"
       R"({"a":"short","b":{"d":"y"},"e":[4]},{"b":{"c":{"f":2}}},{"a":1,"e":"t"},{},)"
       R"({"b":[{"c":1}],"c":null},"text",7,{"a":"again"}]})",
       true, 9},
      {"elements whose keys come out of order", R"({"photos":[{"a":1,"b":2,"c":3},{"c":4,"a":5},{"b":6}]})",
       true, 3},
      {"duplicate key in a later element of the same keys", R"({"photos":[{"x":1,"y":2},{"x":1,"x":2}]})",
       false, 0},
      {"duplicate key after keys out of order", R"({"photos":[{"x":1,"y":2},{"y":1,"x":2,"y":3}]})", false,
       0},
      {"empty array member", R"({"photos":[]})", true, 0},
      {"member that is no array", R"({"photos":{"x":1}})", false, 0},
      {"no such member", R"({"other":[1]})", false, 0},
      {"array document", R"([{"photos":[1]}])", false, 0},
      {"duplicate key inside a late element", R"({"photos":[{"x":1},{"x":1,"x":2}]})", false, 0},
      {"duplicate key after the member", R"({"photos":[{"x":1}],"z":1,"z":2})", false, 0},
      {"integral double past 2^53 after the member", R"({"photos":[{"x":1}],"big":1e17})", false, 0},
      {"integral double past 2^53 inside an element", R"({"photos":[{"x":1e17}]})", false, 0},
      {"broken UTF-8 after the member", "{\"photos\":[{\"x\":1}],\"s\":\"\xC3\x28\"}", false, 0},
      {"syntax error after the member", R"({"photos":[{"x":1}],"z":})", false, 0},
  };
  for (const auto& c : cases) {
    const auto whole = parseJsonText(c.text);
    std::vector<nlohmann::json> handed;
    std::vector<std::size_t> expected;
    bool streamed = true;
    const auto read = parseJsonTextStreamingMember(
        c.text, "photos", [&](const nlohmann::json& element) { handed.push_back(element); }, streamed,
        [&](std::size_t count) {
          EXPECT_TRUE(handed.empty()) << c.name;
          expected.push_back(count);
        });
    ASSERT_EQ(read.has_value(), whole.has_value()) << c.name;
    EXPECT_EQ(streamed, c.streamed) << c.name;
    if (!whole) {
      EXPECT_EQ(read.error().message, whole.error().message) << c.name;
      continue;
    }
    if (!streamed) {
      EXPECT_EQ(*read, *whole) << c.name;
      continue;
    }
    // The document without the elements, and the elements as the whole read has them.
    nlohmann::json rebuilt = *read;
    EXPECT_EQ(rebuilt["photos"], nlohmann::json::array()) << c.name;
    ASSERT_EQ(handed.size(), c.elements) << c.name;
    EXPECT_EQ(expected, std::vector<std::size_t>{c.elements}) << c.name;
    rebuilt["photos"] = handed;
    EXPECT_EQ(rebuilt, *whole) << c.name;
  }
}

// An object member streamed beside an array member: the same verdicts as the whole read, its members
// handed over by name in order, and a name repeated refused wherever it comes.
TEST(JsonTextTest, AStreamedObjectMemberKeepsEveryVerdictOfTheWholeRead) {
  struct Case {
    const char* name;
    std::string text;
    bool streamed;        // the object member
    std::size_t members;  // handed over, when streamed
  };
  const Case cases[] = {
      {"both members", R"({"a":[{"x":1},{"x":2}],"m":{"p1":[{"v":1}],"p2":[{"v":2},{"v":3}],"p3":[]},"z":1})",
       true, 3},
      {"members of other kinds and keys",
       R"({"m":{"a":{"k":"a string longer than any kept inline","l":[1,2]},"b":{"l":[3]},"c":"t","d":null}})",
       true, 4},
      {"names out of order", R"({"m":{"b":1,"a":2,"c":3}})", true, 3},
      {"empty object member", R"({"m":{}})", true, 0},
      {"member that is no object", R"({"m":[1]})", false, 0},
      {"repeated name in order", R"({"m":{"a":1,"a":2}})", false, 0},
      {"repeated name out of order", R"({"m":{"b":1,"a":2,"b":3}})", false, 0},
      {"integral double past 2^53 inside a member", R"({"m":{"a":1e17}})", false, 0},
  };
  for (const auto& c : cases) {
    const auto whole = parseJsonText(c.text);
    std::vector<nlohmann::json> elements;
    nlohmann::json members = nlohmann::json::object();
    std::vector<std::size_t> expected;
    std::array<JsonStreamedMember, 2> streams{
        JsonStreamedMember{"a", JsonStreamedMember::Kind::array,
                           [&](std::string_view, const nlohmann::json& value) { elements.push_back(value); }},
        JsonStreamedMember{"m", JsonStreamedMember::Kind::object,
                           [&](std::string_view name, const nlohmann::json& value) {
                             EXPECT_FALSE(members.contains(name)) << c.name;
                             members[std::string(name)] = value;
                           },
                           [&](std::size_t count) { expected.push_back(count); }},
    };
    const auto read = parseJsonTextStreamingMembers(c.text, streams);
    ASSERT_EQ(read.has_value(), whole.has_value()) << c.name;
    EXPECT_EQ(streams[1].streamed, c.streamed) << c.name;
    if (!whole) {
      EXPECT_EQ(read.error().message, whole.error().message) << c.name;
      continue;
    }
    nlohmann::json rebuilt = *read;
    if (streams[0].streamed) rebuilt["a"] = elements;
    if (c.streamed) {
      EXPECT_EQ(rebuilt["m"], nlohmann::json::object()) << c.name;
      EXPECT_EQ(members.size(), c.members) << c.name;
      EXPECT_EQ(expected, std::vector<std::size_t>{c.members}) << c.name;
      rebuilt["m"] = members;
    }
    EXPECT_EQ(rebuilt, *whole) << c.name;
  }
}

TEST(JsonTextTest, AStreamedElementsReaderMayReadAnotherDocument) {
  std::vector<std::int64_t> inner;
  bool streamed = false;
  const auto read =
      parseJsonTextStreamingMember(R"({"photos":["{\"n\":1}","{\"n\":2}"],"tail":[1,2,3]})", "photos",
                                   [&](const nlohmann::json& element) {
                                     const auto nested = parseJsonText(element.get<std::string>());
                                     ASSERT_TRUE(nested);
                                     inner.push_back((*nested)["n"].get<std::int64_t>());
                                   },
                                   streamed);
  ASSERT_TRUE(read);
  EXPECT_TRUE(streamed);
  EXPECT_EQ(inner, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ((*read)["tail"], nlohmann::json::parse("[1,2,3]"));
}

struct WriteCase {
  std::string name;
  nlohmann::json value;
  std::string text;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.name;
}

class JsonTextWriteTest : public testing::TestWithParam<WriteCase> {};

TEST_P(JsonTextWriteTest, WritesTheShootingFileForm) {
  const auto& c = GetParam();
  const auto text = writeJsonText(c.value);
  ASSERT_TRUE(text.has_value()) << text.error().description();
  EXPECT_EQ(*text, c.text);
  const auto back = parseJsonText(*text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, JsonTextWriteTest,
    testing::Values(
        WriteCase{"controlsAndQuotes", std::string("\"\\\b\f\n\r\t\x01\x1f\x7f"),
                  R"("\"\\\b\f\n\r\t\u0001\u001f)"
                  "\x7f\""},
        WriteCase{"slashesInKeysAndValues", {{"a/b", "c/d"}}, R"({"a\/b":"c\/d"})"},
        WriteCase{"multiByteCharactersAsTheyStand", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBF",
                  "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBF\""},
        WriteCase{"sortedKeysAndNesting",
                  {{"b", {1, nullptr, true}}, {"a", nlohmann::json::object()}},
                  R"({"a":{},"b":[1,null,true]})"},
        WriteCase{"doubles",
                  {1.0, -0.0, 0.1, 1e15, 1e16, 1e-7, 5e-324, 123456789.125},
                  "[1.0,-0.0,0.1,1e+15,1e+16,1e-07,5e-324,123456789.125]"},
        WriteCase{"integerLimits",
                  {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max()},
                  "[-9223372036854775808,18446744073709551615]"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST(JsonTextTest, TheWriterRefusesTextThatIsNotUtf8) {
  for (const std::string bad :
       {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\x80", "\xE0\x80\x80"}) {
    const auto asValue = writeJsonText(nlohmann::json(bad));
    ASSERT_FALSE(asValue.has_value()) << *asValue;
    EXPECT_EQ(asValue.error().kind, JsonErrorKind::invalidValue);
    EXPECT_FALSE(writeJsonText(nlohmann::json{{bad, 1}}).has_value());
  }
  // A non-finite number anywhere wins over broken text elsewhere, as it always has.
  const nlohmann::json both = {{"a", "\xC3"}, {"b", std::numeric_limits<double>::infinity()}};
  EXPECT_EQ(writeJsonText(both).error().kind, JsonErrorKind::nonFinite);
}

// The buffers handed to the advice of the reader buffers kept on the thread, as (start, bytes).
std::vector<std::pair<const void*, std::size_t>>& advised() {
  static std::vector<std::pair<const void*, std::size_t>> calls;
  return calls;
}

void recordAdvice(void* data, std::size_t bytes) {
  advised().emplace_back(data, bytes);
}

// An array of `count` strings of 100 bytes: about 100 bytes of text each.
std::string largeArray(std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += '"' + std::string(98, static_cast<char>('a' + i % 26)) + '"';
  }
  return text + "]";
}

TEST(JsonTextTest, TheFreshBuffersOfAReadGoToTheAdviceOnlyWhileItsHolderLives) {
  // A thread of its own: its reader's buffers are fresh, so the reads below make them.
  std::thread([] {
    advised().clear();
    const std::string small = largeArray(1'000);
    const std::string large = largeArray(40'000);
    const std::string larger = largeArray(60'000);
    {
      const JsonReaderBuffersKept outer(&recordAdvice);
      const JsonReaderBuffersKept inner;  // without advice of its own: the outer one's holds
      const auto read = parseJsonText(small);
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(read->size(), 1'000u);
      // The document's tape, its strings and the structural indexes, each at least the text's size.
      ASSERT_EQ(advised().size(), 3u);
      for (const auto& [data, bytes] : advised()) {
        EXPECT_NE(data, nullptr);
        EXPECT_GE(bytes, small.size());
      }
      const auto again = parseJsonText(large);
      ASSERT_TRUE(again.has_value());
      EXPECT_EQ(again->size(), 40'000u);
      EXPECT_EQ(again->back(), std::string(98, static_cast<char>('a' + 39'999 % 26)));
      EXPECT_EQ(advised().size(), 6u);
    }
    // Its holder gone, a read that needs larger buffers makes them unadvised, and reads the same.
    const auto after = parseJsonText(larger);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->size(), 60'000u);
    EXPECT_EQ(advised().size(), 6u);
  }).join();
}

}  // namespace
}  // namespace kelmora
