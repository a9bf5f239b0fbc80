// Guards the data QR code's reading: a refusal reported under the wrong code sends the photographer the
// wrong way, and a path the rule lets through (an encoded dot or slash, "..", another host) would send
// captures where the code's author chose rather than where the connection allows.
#include "Shared/Capture/APIDataQRParser.hpp"
#include "Shared/Capture/APIPathSecurity.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelmora::apidata_qrparser_test {
namespace {

using Code = APIDataQRError::Code;

// Inserts the members as raw JSON text without checking them. The caller supplies the commas, and
// may supply broken or incomplete members on purpose.
std::string job(const std::string& members) {
  return R"({"_kelmora":{)" + members + "}}";
}
// A complete job that passes every rule. Tests append to it, so whatever they add must begin with
// a comma.
const std::string kValid = R"("version":1,"connectionId":"studio","path":"/upload","maxPhotos":3,"data":{})";

// The name becomes part of the generated test's name, so it must be unique in the list and use
// only letters and digits. The error member accepts a bare Code or the result of
// unsupportedVersion, which also carries the number.
struct RefusalCase {
  const char* name;
  std::string text;
  APIDataQRError error;
};

// GoogleTest finds this function through the namespace of RefusalCase. Without it a failing case
// would be printed as raw bytes instead of its name.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class DataQRRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// The error is compared as a value, which includes the version number, and then by its printed
// code. The first assertion has to stop the test, as error() has no meaning on a successful
// result.
TEST_P(DataQRRefusalTest, RefusesWithItsCode) {
  const auto result = APIDataQRParser::parse(GetParam().text);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), GetParam().error);
  EXPECT_EQ(result.error().errorCode(), GetParam().error.errorCode());
}

// The cases follow the order of the checks: setup block, JSON, _kelmora, version, connectionId,
// path, maxPhotos, data, image. Each job is good up to the rule it breaks, or an earlier refusal
// would answer first; "versionBeforeData" lacks other members as well and still reports version 7.
// A version that is missing or not a whole number is reported as -1, since there is no number to
// show. The last case is well-formed JSON, refused for its length alone. A new rule needs a case
// at its place in this order.
INSTANTIATE_TEST_SUITE_P(
    EveryRule, DataQRRefusalTest,
    ::testing::Values(
        RefusalCase{"setupWinsOverAValidJob", R"({"_kelmoraSetup":{},"_kelmora":{)" + kValid + "}}",
                    Code::setupQRNotAllowed},
        RefusalCase{"notJson", "not json", Code::invalidJSON}, RefusalCase{"array", "[]", Code::invalidJSON},
        RefusalCase{"number", "42", Code::invalidJSON},
        RefusalCase{"emptyObject", "{}", Code::missingKelmora},
        RefusalCase{"noKelmora", R"({"other":1})", Code::missingKelmora},
        RefusalCase{"kelmoraArray", R"({"_kelmora":[]})", Code::emptyKelmora},
        RefusalCase{"kelmoraEmpty", R"({"_kelmora":{}})", Code::emptyKelmora},
        RefusalCase{"versionMissing", job(R"("connectionId":"a")"), APIDataQRError::unsupportedVersion(-1)},
        RefusalCase{"versionText", job(R"("version":"1")"), APIDataQRError::unsupportedVersion(-1)},
        RefusalCase{"versionBool", job(R"("version":true)"), APIDataQRError::unsupportedVersion(-1)},
        RefusalCase{"versionFraction", job(R"("version":1.5)"), APIDataQRError::unsupportedVersion(-1)},
        RefusalCase{"versionTwo", job(R"("version":2,"connectionId":"a")"),
                    APIDataQRError::unsupportedVersion(2)},
        RefusalCase{"versionBeforeData", job(R"("version":7,"path":"/a")"),
                    APIDataQRError::unsupportedVersion(7)},
        RefusalCase{"connectionBlank", job(R"("version":1,"connectionId":"  \n")"),
                    Code::missingConnectionId},
        RefusalCase{"connectionNumber", job(R"("version":1,"connectionId":5)"), Code::missingConnectionId},
        RefusalCase{"pathMissing", job(R"("version":1,"connectionId":"a")"), Code::missingPath},
        RefusalCase{"pathBlank", job(R"("version":1,"connectionId":"a","path":" ")"), Code::missingPath},
        RefusalCase{"pathNumber", job(R"("version":1,"connectionId":"a","path":4)"), Code::missingPath},
        RefusalCase{"pathDotDot", job(R"("version":1,"connectionId":"a","path":"/a/../b")"),
                    Code::insecurePath},
        RefusalCase{"maxPhotosMissing", job(R"("version":1,"connectionId":"a","path":"/a")"),
                    Code::missingMaxPhotos},
        RefusalCase{"maxPhotosZero", job(R"("version":1,"connectionId":"a","path":"/a","maxPhotos":0)"),
                    Code::invalidMaxPhotos},
        RefusalCase{"maxPhotosNegative", job(R"("version":1,"connectionId":"a","path":"/a","maxPhotos":-3)"),
                    Code::invalidMaxPhotos},
        RefusalCase{"maxPhotosFraction", job(R"("version":1,"connectionId":"a","path":"/a","maxPhotos":2.5)"),
                    Code::invalidMaxPhotos},
        RefusalCase{"maxPhotosBool", job(R"("version":1,"connectionId":"a","path":"/a","maxPhotos":true)"),
                    Code::invalidMaxPhotos},
        RefusalCase{"maxPhotosText", job(R"("version":1,"connectionId":"a","path":"/a","maxPhotos":"5")"),
                    Code::invalidMaxPhotos},
        RefusalCase{"dataMissing", job(R"("version":1,"connectionId":"a","path":"/a","maxPhotos":null)"),
                    Code::missingData},
        RefusalCase{"dataArray",
                    job(R"("version":1,"connectionId":"a","path":"/a","maxPhotos":null,"data":[])"),
                    Code::dataNotObject},
        RefusalCase{"imageNull", job(kValid + R"(,"image":null)"), Code::invalidImagePolicy},
        RefusalCase{"imageText", job(kValid + R"(,"image":"x")"), Code::invalidImagePolicy},
        RefusalCase{"allowRawNumber", job(kValid + R"(,"image":{"allowRaw":1})"), Code::invalidImagePolicy},
        RefusalCase{"uploadOriginalNull", job(kValid + R"(,"image":{"uploadOriginal":null})"),
                    Code::invalidImagePolicy},
        RefusalCase{"maxSizeZero", job(kValid + R"(,"image":{"maxFileSizeMB":0})"), Code::invalidImagePolicy},
        RefusalCase{"maxSizeBool", job(kValid + R"(,"image":{"maxFileSizeMB":true})"),
                    Code::invalidImagePolicy},
        RefusalCase{"tooLongForAQRCode", job(kValid + R"(,"pad":")" + std::string(70000, 'x') + "\""),
                    Code::invalidJSON}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataQRParserTest, ReadsAValidJobWithItsDefaults) {
  // 1.0 and 5.0 count as whole numbers, whereas 1.5 and 2.5 are refused above. Whitespace around
  // the text and around the connectionId is dropped.
  const auto payload = APIDataQRParser::parse(
      "\n  " +
      job(R"("version":1.0,"connectionId":"  abc ","path":"/upload//jobs/./new/","maxPhotos":5.0,)"
          R"("data":{"b":1,"a":{"d":2,"c":3}},"display":{"title":"Job","details":[{"label":"L","value":"V"}]})") +
      " \t");
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->connectionId, "abc");
  // The empty segment, the "." and the trailing slash are removed, so the payload carries the
  // normalised path and not the text of the code.
  EXPECT_EQ(payload->path, "/upload/jobs/new");
  EXPECT_EQ(payload->maxPhotos, 5);
  // Keys are sorted at each depth and spacing is gone, so two codes with the same data in another
  // order give the same text.
  EXPECT_EQ(payload->dataJSON, R"({"a":{"c":3,"d":2},"b":1})");
  ASSERT_TRUE(payload->display);
  EXPECT_EQ(payload->display->title, "Job");
  // Without an image block the default policy applies. The flag is what tells this from a block
  // that was written out, which the policy alone may not show.
  EXPECT_EQ(payload->image, APIDataImagePolicy::defaultPolicy());
  EXPECT_FALSE(payload->imageBlockPresent);
  // The argument is the number of photos already taken: with a maximum of 5, a fifth photo is
  // allowed after 4 and a sixth is not.
  EXPECT_TRUE(payload->allowsAnotherCapture(4));
  EXPECT_FALSE(payload->allowsAnotherCapture(5));
}

TEST(DataQRParserTest, ImageBlockAndDisplayVariants) {
  // The extra text is appended to the valid job, so it starts with a comma and the outcome depends
  // on that one addition.
  struct Case {
    const char* extra;
    APIDataImagePolicy policy;
    bool blockPresent;
    bool hasDisplay;
  };
  // An empty block is accepted and counts as present, with both switches off and no size limit. A
  // null size also means no limit, although null is refused for uploadOriginal. Half a megabyte is
  // valid while 0 is not. One detail without its value makes the whole display unreadable, but a
  // subtitle alone is enough for one.
  const Case cases[] = {
      {R"(,"image":{})", {false, false, std::nullopt}, true, false},
      {R"(,"image":{"allowRaw":true,"uploadOriginal":true,"maxFileSizeMB":null})",
       {true, true, std::nullopt},
       true,
       false},
      {R"(,"image":{"maxFileSizeMB":0.5})", {false, false, 0.5}, true, false},
      // An unreadable display is dropped, never a refusal.
      {R"(,"display":{"title":4})", APIDataImagePolicy::defaultPolicy(), false, false},
      {R"(,"display":{"details":[{"label":"x"}]})", APIDataImagePolicy::defaultPolicy(), false, false},
      {R"(,"display":"text")", APIDataImagePolicy::defaultPolicy(), false, false},
      {R"(,"display":{"subtitle":"s"})", APIDataImagePolicy::defaultPolicy(), false, true},
  };
  for (const Case& c : cases) {
    const auto payload = APIDataQRParser::parse(job(kValid + c.extra));
    // The payload is dereferenced below, so a refusal must end the test here.
    ASSERT_TRUE(payload) << c.extra;
    EXPECT_EQ(payload->image, c.policy) << c.extra;
    EXPECT_EQ(payload->imageBlockPresent, c.blockPresent) << c.extra;
    EXPECT_EQ(payload->display.has_value(), c.hasDisplay) << c.extra;
  }
  // An explicit null means no limit. Leaving maxPhotos out is a refusal instead, so a forgotten
  // member cannot turn into an unlimited job.
  const auto unlimited =
      APIDataQRParser::parse(job(R"("version":1,"connectionId":"a","path":"/a","maxPhotos":null,"data":{})"));
  ASSERT_TRUE(unlimited);
  EXPECT_TRUE(unlimited->isUnlimited());
  EXPECT_TRUE(unlimited->allowsAnotherCapture(1000));
}

TEST(APIPathSecurityTest, TheRelativePathRule) {
  struct Case {
    const char* path;
    std::optional<std::string> normalised;  // nullopt: refused
    // Most refusals share this code; only the blank paths override it, because there the path is
    // missing rather than forbidden.
    Code error = Code::insecurePath;
  };
  // The rule looks at the text both as written and decoded. "/a%3A//b" holds no scheme until %3A
  // becomes a colon, and an encoded dot, slash or backslash is refused with hex digits of either
  // case. "%zz" is no escape and stays as it is. A leading slash is required, but two of them
  // would name a host. Accepted paths come back decoded, "/a%3Fb" as "/a?b", so whoever builds a
  // URL from one must encode it again or the question mark would start a query.
  const Case cases[] = {
      {"", std::nullopt, Code::missingPath},
      {" \n", std::nullopt, Code::missingPath},
      {"HTTPS://x/y", std::nullopt},
      {"http://x", std::nullopt},
      {"file:/etc", std::nullopt},
      {"//host/x", std::nullopt},
      {"/a\\b", std::nullopt},
      {"/a/%2E%2E/b", std::nullopt},
      {"/a/%2f", std::nullopt},
      {"/a/%5C", std::nullopt},
      {"/a/%3A%2F%2Fevil", std::nullopt},  // encoded slashes
      {"/a%3A//b", std::nullopt},          // decodes to "/a://b"
      {"upload", std::nullopt},
      {"/a/../b", std::nullopt},
      {"/a/%zz", "/a/%zz"},
      {"/", "/"},
      {"/./", "/"},
      {" /upload//jobs/./new/ ", "/upload/jobs/new"},
      {"/a%20b", "/a b"},
      {"/a%3Fb", "/a?b"},
  };
  for (const Case& c : cases) {
    const auto result = APIPathSecurity::validateRelativeAPIPath(c.path);
    // A case without a normalised path expects a refusal, so the result is read either as a value
    // or as an error, and the assertion before each read guards it.
    if (c.normalised) {
      ASSERT_TRUE(result) << c.path;
      EXPECT_EQ(*result, *c.normalised) << c.path;
    } else {
      ASSERT_FALSE(result) << c.path;
      EXPECT_EQ(result.error(), c.error) << c.path;
    }
  }
}

TEST(APIPathSecurityTest, PrefixesAllowTheirOwnSubtreeOnly) {
  // Prefixes are compared by whole segments, and the path has to pass the relative path rule as
  // well.
  struct Case {
    const char* path;
    std::vector<std::string> prefixes;
    bool allowed;
  };
  // "/upload" covers itself and "/upload/a/b", but not "/uploads", which merely starts with the
  // same letters. A trailing slash on the prefix changes nothing. "/" admits any valid path, yet
  // "/a/../x" stays refused under it. An empty prefix or a full URL matches nothing, and an empty
  // list allows nothing, so a connection without prefixes accepts no upload. One matching prefix
  // among several is enough.
  const Case cases[] = {
      {"/upload", {"/upload"}, true}, {"/upload/a/b", {"/upload/"}, true}, {"/uploads", {"/upload"}, false},
      {"/anything", {"/"}, true},     {"/x", {"", "https://h/x"}, false},  {"/x", {}, false},
      {"/a/../x", {"/"}, false},      {"/b", {"/a", "/b"}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(APIPathSecurity::isPathAllowed(c.path, c.prefixes), c.allowed) << c.path;
}

// The codes are printed by diagnostics and the keys looked up in the string tables: both are wire texts.
TEST(APIDataQRErrorTest, EveryCaseHasItsCodeAndKey) {
  // Code and key are written out in full and not derived from each other, so that a renamed
  // enumerator cannot silently change either text.
  struct Case {
    APIDataQRError error;
    const char* code;
    const char* key;
  };
  // The key is not simply the code in small letters: CAPTURE_LIMIT_REACHED goes with
  // "capture_limit". A new code therefore needs both texts given here.
  const Case cases[] = {
      {APIDataQRError::unsupportedVersion(3), "UNSUPPORTED_VERSION", "api.data.error.unsupported_version"},
      {Code::invalidJSON, "INVALID_JSON", "api.data.error.invalid_json"},
      {Code::missingKelmora, "MISSING_KELMORA", "api.data.error.missing_kelmora"},
      {Code::emptyKelmora, "EMPTY_KELMORA", "api.data.error.empty_kelmora"},
      {Code::missingConnectionId, "MISSING_CONNECTION_ID", "api.data.error.missing_connection_id"},
      {Code::missingPath, "MISSING_PATH", "api.data.error.missing_path"},
      {Code::missingMaxPhotos, "MISSING_MAX_PHOTOS", "api.data.error.missing_max_photos"},
      {Code::missingData, "MISSING_DATA", "api.data.error.missing_data"},
      {Code::invalidMaxPhotos, "INVALID_MAX_PHOTOS", "api.data.error.invalid_max_photos"},
      {Code::dataNotObject, "DATA_NOT_OBJECT", "api.data.error.data_not_object"},
      {Code::unknownConnection, "UNKNOWN_CONNECTION", "api.data.error.unknown_connection"},
      {Code::connectionDisabled, "CONNECTION_DISABLED", "api.data.error.connection_disabled"},
      {Code::duplicateConnectionId, "DUPLICATE_CONNECTION_ID", "api.data.error.duplicate_connection_id"},
      {Code::insecurePath, "INSECURE_PATH", "api.data.error.insecure_path"},
      {Code::setupQRNotAllowed, "SETUP_QR_NOT_ALLOWED", "api.data.error.setup_qr_not_allowed"},
      {Code::captureLimitReached, "CAPTURE_LIMIT_REACHED", "api.data.error.capture_limit"},
      {Code::invalidImagePolicy, "INVALID_IMAGE_POLICY", "api.data.error.invalid_image_policy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.errorCode(), c.code);
    EXPECT_EQ(c.error.localizationKey(), c.key) << c.code;
  }
  // The version number takes part in equality although the printed code is the same for 2 and 3.
  // The refusal cases above depend on this to tell -1 from 7.
  EXPECT_NE(APIDataQRError::unsupportedVersion(3), APIDataQRError::unsupportedVersion(2));
  EXPECT_EQ(APIDataQRError(Code::insecurePath), APIDataQRError(Code::insecurePath));
}

}  // namespace
}  // namespace kelmora::apidata_qrparser_test
