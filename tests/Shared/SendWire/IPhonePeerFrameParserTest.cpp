// Guards against a send-wire parser that accepts a foreign message number or a broken length, or that
// hands out frames collected before such a refusal.
#include "Shared/SendWire/IPhonePeerFrameParser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Shared/SendWire/IPhonePeerHandshake.hpp"
#include "tests/Shared/Link/FrameBytes.hpp"

namespace kelmora {
namespace {

using test::Bytes;
using test::frame;
using test::header;
using test::lengthOnly;
using test::operator+;

// A rejection prints as ("rejected", type); frames as their (type, payload) list.
using Got = std::vector<std::pair<int, std::string>>;

Got run(IPhonePeerFrameParser& parser, const Bytes& bytes) {
  Got got;
  auto outcome = parser.append(bytes);
  if (auto* rejected = std::get_if<IPhonePeerFrameParser::Rejected>(&outcome))
    return {{-1, std::to_string(rejected->type)}};
  for (auto& f : std::get<IPhonePeerFrameParser::Frames>(outcome).frames)
    got.emplace_back(rawValue(f.type), std::string(f.payload.begin(), f.payload.end()));
  return got;
}

Got rejected(int type) {
  return {{-1, std::to_string(type)}};
}

TEST(IPhonePeerHandshakeTest, EncodesWithTheSharedLayoutAndLimit) {
  EXPECT_EQ(IPhonePeerHandshake::encode(IPhonePeerWireType::finalAck, test::bytesOf("{}")).value(),
            frame(0xA8, "{}"));
  EXPECT_TRUE(IPhonePeerHandshake::encode(IPhonePeerWireType::mediaChunk, Bytes(16777215)).has_value());
  EXPECT_EQ(IPhonePeerHandshake::encode(IPhonePeerWireType::mediaChunk, Bytes(16777216)).error(),
            IPhonePeerHandshake::HandshakeError::frameTooLarge);
  EXPECT_EQ(iPhonePeerWireTypeName(IPhonePeerWireType::transferComplete), "transferComplete");
}

struct ParserCase {
  const char* name;
  std::vector<Bytes> appends;
  std::vector<Got> expected;
  std::size_t bufferedAfter;
};

std::vector<ParserCase> parserCases() {
  const auto offer = frame(0xA2, "{\"offerID\":1}");
  std::vector<ParserCase> cases;
  cases.push_back({"length 1 is a frame with an empty payload", {header(1, 0xA6)}, {{{0xA6, ""}}}, 0});
  cases.push_back({"split frame returned once complete",
                   {Bytes(offer.begin(), offer.begin() + 3), Bytes(offer.begin() + 3, offer.end() - 1),
                    Bytes(offer.end() - 1, offer.end())},
                   {{}, {}, {{0xA2, "{\"offerID\":1}"}}},
                   0});
  cases.push_back({"several frames in order",
                   {frame(0xA0, "h") + frame(0xA1, "a") + frame(0xA8, "f")},
                   {{{0xA0, "h"}, {0xA1, "a"}, {0xA8, "f"}}},
                   0});
  cases.push_back({"length at the limit is accepted", {header(16777216, 0xA6) + Bytes(10)}, {{}}, 15});
  cases.push_back({"length above the limit", {header(16777217, 0xA6)}, {rejected(0)}, 0});
  cases.push_back(
      {"zero length with more bytes behind", {lengthOnly(0) + frame(0xA0, "x")}, {rejected(0)}, 0});
  for (int foreign : {0xA9, 0x9F, 0x01}) {
    cases.push_back(
        {"foreign number after a valid frame loses both",
         {frame(0xA0, "ok") + frame(static_cast<std::uint8_t>(foreign), "") + frame(0xA1, "later")},
         {rejected(foreign)},
         0});
  }
  cases.push_back({"four bytes never give an outcome", {lengthOnly(0x7FFFFFFF)}, {{}}, 4});
  cases.push_back({"a rejected stream stays rejected",
                   {header(2, 0xB0) + Bytes{0}, frame(0xA0, "")},
                   {rejected(0xB0), rejected(0xB0)},
                   0});
  return cases;
}

TEST(IPhonePeerFrameParserTest, CutsOrRefusesStreamsAsDesigned) {
  for (const auto& c : parserCases()) {
    SCOPED_TRACE(c.name);
    IPhonePeerFrameParser parser;
    ASSERT_EQ(c.appends.size(), c.expected.size());
    for (std::size_t i = 0; i < c.appends.size(); ++i)
      EXPECT_EQ(run(parser, c.appends[i]), c.expected[i]) << i;
    EXPECT_EQ(parser.bufferedByteCount(), c.bufferedAfter);
  }
}

TEST(IPhonePeerFrameParserTest, ResetMakesTheParserReusable) {
  IPhonePeerFrameParser parser;
  EXPECT_EQ(run(parser, lengthOnly(0) + Bytes{0}), rejected(0));
  parser.reset();
  EXPECT_EQ(run(parser, frame(0xA3, "{}")), (Got{{0xA3, "{}"}}));
}

}  // namespace
}  // namespace kelmora
