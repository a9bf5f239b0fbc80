// Guards what the capture screens show: a server message must never carry a credential or markup onto
// the screen, the scan gate must hand one code on once per pass (a double delivery starts two jobs), and
// the display summary must cut and order as stated.
#include "Shared/Capture/APICaptureAttributeSummary.hpp"
#include "Shared/Capture/APIQRScanGate.hpp"
#include "Shared/Capture/APIServerMessageSanitizer.hpp"

#include <gtest/gtest.h>

namespace kelmora::apicapture_text_rules_test {
namespace {

// Copies the text byte for byte, since displayMessage takes the raw response body rather than a
// string.
std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(ServerMessageSanitizerTest, CleansCutsAndWithholds) {
  struct Case {
    std::string message;
    std::optional<std::string> result;
  };
  // Tags go, runs of whitespace become one space, and entities stay as written. The limit is 240
  // characters before the ellipsis: 240 pass untouched and 300 are cut. In the 239 + " d" case the
  // cut falls after the space, which is trimmed, so no gap precedes the ellipsis. Credential words
  // withhold the whole message in either case of letters, but a bare "bearer" at the end passes
  // because nothing follows it. Text that is empty after cleaning gives no value.
  const Case cases[] = {
      {"<b>Quota</b>\n\nreached   for &amp; today", "Quota reached for &amp; today"},
      {std::string(300, 'a'), std::string(240, 'a') + "\u2026"},
      {std::string(240, 'b'), std::string(240, 'b')},
      {std::string(239, 'c') + " d", std::string(239, 'c') + "\u2026"},
      {"missing AUTHORIZATION header", std::nullopt},
      {"use token=abc", std::nullopt},
      {"Bearer abc is invalid", std::nullopt},
      {"ends with bearer", "ends with bearer"},
      {"<p></p><br/>", std::nullopt},
      {"   ", std::nullopt},
      {"a < b", "a < b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(APIServerMessageSanitizer::sanitize(c.message), c.result) << c.message;
}

TEST(ServerMessageSanitizerTest, PicksTheFirstUsableKey) {
  struct Case {
    const char* body;
    std::optional<std::string> result;
  };
  // An empty or non-string value is passed over for the next key. Status comes after title, and a
  // bare "OK" there is no message while "queue full" is. A body that is not a JSON object gives
  // nothing, and the credential check applies to the picked text as well.
  const Case cases[] = {
      {R"({"message":"","error":"Too big"})", "Too big"},
      {R"({"error":{"code":1},"detail":"Details"})", "Details"},
      {R"({"title":"T","status":"failed"})", "T"},
      {R"({"status":"OK"})", std::nullopt},
      {R"({"status":"queue full"})", "queue full"},
      {R"({"message":"Bearer xyz"})", std::nullopt},
      {R"(["message"])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(APIServerMessageSanitizer::displayMessage(bytes(c.body)), c.result) << c.body;
}

TEST(QRScanGateTest, OneDeliveryPerPass) {
  using Phase = APIQRScanPhase;
  using Admission = APIQRScanAdmission;
  using Result = APIQRScanGate::Result;
  // The arguments are the current phase, the number of codes seen and whether a payload could be
  // read. The gate keeps no state, so the caller has to store the returned phase or the next frame
  // would be accepted again.
  EXPECT_EQ(APIQRScanGate::admit(Phase::scanning, 2, false), (Result{Phase::scanning, Admission::noPayload}));
  EXPECT_EQ(APIQRScanGate::admit(Phase::scanning, 1, true), (Result{Phase::delivering, Admission::accept}));
  EXPECT_EQ(APIQRScanGate::admit(Phase::delivering, 1, true),
            (Result{Phase::delivering, Admission::ignored}));
  EXPECT_EQ(APIQRScanGate::admit(Phase::finished, 1, true), (Result{Phase::finished, Admission::ignored}));
  // The count is judged before the payload: with zero codes the answer is empty even though the
  // flag says one was read.
  EXPECT_EQ(APIQRScanGate::admit(Phase::scanning, 0, true), (Result{Phase::scanning, Admission::empty}));
  // Finishing moves only delivering on; a call while still scanning leaves the scan open.
  EXPECT_EQ(APIQRScanGate::finishDelivery(Phase::scanning), Phase::scanning);
  EXPECT_EQ(APIQRScanGate::finishDelivery(Phase::delivering), Phase::finished);
  EXPECT_EQ(scanAdmissionFromRawValue("noPayload"), Admission::noPayload);
  EXPECT_FALSE(scanPhaseFromRawValue("Scanning"));
  // The first and third flags can each hide the camera. The second being false does not, as long
  // as the other two are true.
  EXPECT_FALSE(APICaptureWorkspaceGate::showsCamera(false, true, true));
  EXPECT_TRUE(APICaptureWorkspaceGate::showsCamera(true, false, true));
  EXPECT_FALSE(APICaptureWorkspaceGate::showsCamera(true, false, false));
}

TEST(CaptureAttributeSummaryTest, CompactLineAndRows) {
  // The subtitle and the value of "b" are blank on purpose, to show that blank parts leave no
  // doubled separator behind.
  const APIDataDisplay display{
      "Title", "  ",
      std::vector<APIDataDisplayDetail>{{"a", "one"}, {"b", " "}, {"c", "three"}, {"d", "four"}}};
  EXPECT_EQ(APICaptureAttributeSummary::compact(display, 100), "Title \u00B7 one \u00B7 three");
  EXPECT_EQ(APICaptureAttributeSummary::compact(display, 0), "\u2026");
  // The joined line is 5 + 3 + 3 + 3 + 5 = 19 characters and just fits. It takes 21 bytes in
  // UTF-8, as each middle dot needs two, so a limit counted in bytes would cut it here.
  EXPECT_EQ(APICaptureAttributeSummary::compact(display, 19), "Title \u00B7 one \u00B7 three");
  // The cut at 6 leaves no space before the ellipsis, and a limit of 0 leaves the ellipsis alone.
  EXPECT_EQ(APICaptureAttributeSummary::compact(display, 6), "Title\u2026");
  EXPECT_EQ(APICaptureAttributeSummary::compact(std::nullopt, 10), "");

  using Row = APICaptureAttributeSummary::Row;
  // A missing title gives no row and the subtitle is trimmed. A blank label with a value gets a
  // dash in its place, a label with a blank value stays with an empty value, and a detail blank on
  // both sides is dropped.
  const APIDataDisplay details{std::nullopt, " Sub ",
                               std::vector<APIDataDisplayDetail>{{" ", "v"}, {"label", " "}, {" ", " "}}};
  EXPECT_EQ(APICaptureAttributeSummary::rows(details),
            (std::vector<Row>{{"subtitle", "Sub"}, {"\u2014", "v"}, {"label", ""}}));
  EXPECT_TRUE(APICaptureAttributeSummary::rows(std::nullopt).empty());
}

}  // namespace
}  // namespace kelmora::apicapture_text_rules_test
