// Guards the diagnosis of a refused data QR code: it must name the real reason, keep what it could still
// read, and print the fixed lines a support person reads.
#include "Shared/Capture/APIDataQRDiagnostics.hpp"

#include <gtest/gtest.h>

namespace kelmora::apidata_qrdiagnostics_test {
namespace {

using Kind = APIDataQRDiagnosticConnectionStatus::Kind;

// The UUID is random and the display name is the same for all, so a match can come only from the
// text id.
APIConnectionRoutingInfo connection(const char* id, bool enabled = true,
                                    std::vector<std::string> prefixes = {"/up"}) {
  return {UUID::random(), std::string(id),    "Studio", CaptureURL::parse("https://cap.example/api").value(),
          enabled,        std::move(prefixes)};
}

// The id is padded with spaces to show that it is trimmed, and "b" stands before "a" to show that
// keys are sorted. maxPhotos goes in unquoted, so passing "null" writes a JSON null and not a
// string.
std::string code(const std::string& path, const std::string& maxPhotos = "2") {
  return R"({"_kelmora":{"version":1,"connectionId":" Studio ","path":")" + path + R"(","maxPhotos":)" +
         maxPhotos + R"(,"data":{"b":1,"a":2}}})";
}

TEST(DataQRDiagnosticsTest, ClassifiesAndSummarises) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<APIConnectionRoutingInfo> connections;
    Kind status;
    std::string summary;
  };
  // The summary prints only what is known at the point of refusal. A refused parse still shows the
  // id, trimmed, and the path exactly as read, hence the two spaces in "path:  /p ". An upload URL
  // appears only when ready: base path /api plus /up/x gives /api/up/x. With two matching
  // connections none is picked, so there is no status or server line; a disabled or path-refused
  // match is known and gets both.
  const Case cases[] = {
      {"notJson",
       "  not json \n",
       {},
       Kind::notApplicable,
       "Result: not usable\nStructure error: INVALID_JSON"},
      {"parseRefusedKeepsWhatItRead",
       R"({"_kelmora":{"version":3,"connectionId":" abc ","path":" /p ","data":{}}})",
       {},
       Kind::notApplicable,
       "Result: not usable\nStructure error: UNSUPPORTED_VERSION\nconnectionId: abc\npath:  /p "},
      {"ready",
       code("/up/x", "null"),
       {connection("studio")},
       Kind::ready,
       "Result: ready for API capture\nconnectionId: Studio\nConnection: Studio\nStatus: active\n"
       "Server: https://cap.example/api\nUpload URL: https://cap.example/api/up/x\npath: /up/x\n"
       "maxPhotos: null (unlimited)"},
      {"disabledMatchedWithoutCase",
       code("/up"),
       {connection("STUDIO", false)},
       Kind::disabled,
       "Result: structure valid; connection not usable\nConnection error: CONNECTION_DISABLED\nconnectionId: "
       "Studio\n"
       "Connection: Studio\nStatus: disabled\nServer: https://cap.example/api\npath: /up\nmaxPhotos: 2"},
      {"pathNotAllowed",
       code("/other"),
       {connection("studio")},
       Kind::pathNotAllowed,
       "Result: structure valid; connection not usable\nConnection error: INSECURE_PATH\nconnectionId: "
       "Studio\n"
       "Connection: Studio\nStatus: path not allowed\nServer: https://cap.example/api\npath: "
       "/other\nmaxPhotos: 2"},
      {"duplicate",
       code("/up"),
       {connection("studio"), connection("Studio")},
       Kind::duplicate,
       "Result: structure valid; connection not usable\nConnection error: DUPLICATE_CONNECTION_ID\n"
       "connectionId: Studio\nConnection: duplicate connectionId\npath: /up\nmaxPhotos: 2"},
      {"notFound",
       code("/up"),
       {connection("elsewhere")},
       Kind::notFound,
       "Result: structure valid; connection not usable\nConnection error: UNKNOWN_CONNECTION\n"
       "connectionId: Studio\nConnection: not found\npath: /up\nmaxPhotos: 2"},
  };
  // Cases that reach a connection error have a valid structure, so both flags must follow the
  // connection status and not the parse. Only ready may set them.
  for (const Case& c : cases) {
    const auto report = APIDataQRDiagnostics::analyze(c.text, c.connections);
    EXPECT_EQ(report.connectionStatus.kind, c.status) << c.name;
    EXPECT_EQ(APIDataQRDiagnostics::plainTextSummary(report), c.summary) << c.name;
    EXPECT_EQ(report.readyForCapture, c.status == Kind::ready) << c.name;
    EXPECT_EQ(report.connectionUsable, c.status == Kind::ready) << c.name;
  }
}

TEST(DataQRDiagnosticsTest, PrettyTextsOfWhatWasRead) {
  // Version 2 is refused, yet the data block is still shown. Its keys come out sorted, "a" before
  // "z", with two spaces per level, so two codes can be compared by eye.
  const auto refused =
      APIDataQRDiagnostics::analyze(R"({"_kelmora":{"version":2,"data":{"z":1,"a":[1]}}})", {});
  ASSERT_TRUE(refused.kelmoraPrettyJSON);
  EXPECT_EQ(*refused.dataPrettyJSON, "{\n  \"a\": [\n    1\n  ],\n  \"z\": 1\n}");
  // The code has no connectionId member, so there is nothing to inspect, and a refused parse
  // leaves no payload.
  EXPECT_FALSE(refused.inspectedConnectionId);
  EXPECT_FALSE(refused.payload);

  // No connection is passed, yet the structure is valid: the two verdicts are separate. A code
  // without a display block yields no display text rather than an empty one.
  const auto parsed = APIDataQRDiagnostics::analyze(code("/up"), {});
  EXPECT_TRUE(parsed.structureValid);
  EXPECT_FALSE(parsed.hasDisplay());
  EXPECT_FALSE(parsed.displayPrettyJSON);
  EXPECT_EQ(*parsed.dataPrettyJSON, "{\n  \"a\": 2,\n  \"b\": 1\n}");

  // Bytes that do not parse give no text at all, not a partial rendering.
  EXPECT_FALSE(APIDataQRDiagnostics::prettyJSONData(std::vector<std::uint8_t>{'{'}));
}

}  // namespace
}  // namespace kelmora::apidata_qrdiagnostics_test
