// Guards the texts as they travel through a real QR code: what qrencode writes and zbarimg reads back in
// binary mode must be the same bytes, so a setup envelope (also one with a name outside ASCII) still
// opens and a data code still parses; a data code carrying a setup key stays refused.
#include "Shared/Capture/APIDataQRParser.hpp"
#include "Shared/Capture/APISetupCrypto.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/Support/FileSystem/TempDir.hpp"
#include "tests/Support/ImageIO/ExternalTool.hpp"
#include "tests/Support/Network/ChildProcess.hpp"

namespace kelmora::qr_code_round_trip_test {
namespace {

// The text after a trip through a QR code image.
std::string throughQRCode(const std::string& text, const test::TempDir& dir) {
  const std::string image = (dir / "code.png").string();
  const auto written = testing::runProcess({"qrencode", "-8", "-o", image, text}, std::chrono::seconds(30));
  EXPECT_EQ(written.exitCode, 0) << written.output;
  const auto read = testing::runProcess({"zbarimg", "-q", "--raw", "--nodbus", "-Sbinary", image},
                                        std::chrono::seconds(30));
  EXPECT_EQ(read.exitCode, 0) << read.output;
  return read.output;
}

std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return bytes;
}

TEST(QRCodeRoundTripTest, EnvelopesAndDataCodesSurviveTheImage) {
  ASSERT_TRUE(testing::toolsInstalled({"qrencode", "zbarimg"}));
  const test::TempDir dir{"kelmora-qr"};
  for (const char* name : {"Studio", "Atelier Ünïcode 写真"}) {
    const auto envelope =
        APISetupCrypto::buildEnvelope(name, "https://capture.example/api", "conn-1", "secret-token",
                                      "ABCD-EFGH-JKLM", counting(16), counting(12));
    ASSERT_TRUE(envelope);
    const std::string text = APISetupCrypto::encodeEnvelopeJSON(*envelope).value();
    const std::string scanned = throughQRCode(text, dir);
    EXPECT_EQ(scanned, text) << name;
    const auto payload = APISetupCrypto::parseQRString(scanned);
    ASSERT_TRUE(payload) << name;
    EXPECT_EQ(APISetupCrypto::decryptPayload(*payload, "ABCDEFGHJKLM"), "secret-token") << name;
  }

  const std::string data =
      R"({"_kelmora":{"version":1,"connectionId":"conn-1","path":"/upload","maxPhotos":null,"data":{"job":"Ü"}}})";
  const std::string scanned = throughQRCode(data, dir);
  EXPECT_EQ(scanned, data);
  EXPECT_TRUE(APIDataQRParser::parse(scanned));

  const std::string mixed = R"({"_kelmoraSetup":{},"_kelmora":{"version":1}})";
  EXPECT_EQ(APIDataQRParser::parse(throughQRCode(mixed, dir)).error(),
            APIDataQRError::Code::setupQRNotAllowed);
}

}  // namespace
}  // namespace kelmora::qr_code_round_trip_test
