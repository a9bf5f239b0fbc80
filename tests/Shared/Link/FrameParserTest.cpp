// Guards against a link parser that loses, repeats, misorders or misaligns frames however the transport
// splits the stream, or that keeps parsing bytes after the framing broke; and against the in-place
// reader copying frames that arrived whole, or asking for the wrong number of bytes to finish a frame.
#include "Shared/Link/FrameParser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Shared/Link/FrameCodec.hpp"
#include "tests/Shared/Link/FrameBytes.hpp"

namespace kelmora {
namespace {

using test::Bytes;
using test::frame;
using test::header;
using test::lengthOnly;
using test::operator+;

using Got = std::vector<std::pair<std::uint8_t, std::string>>;

// Payloads become strings and types plain numbers, so both readers can be checked against the same
// expected lists.
Got run(FrameParser& parser, const Bytes& bytes) {
  Got got;
  for (auto& f : parser.append(bytes))
    got.emplace_back(rawValue(f.type), std::string(f.payload.begin(), f.payload.end()));
  return got;
}

// The views refer to memory in the input or in views.carried, so the payloads are copied out while
// both are still alive.
Got runInPlace(FrameParser& parser, const Bytes& bytes) {
  Got got;
  const auto views = parser.appendInPlace(bytes);
  for (const auto& f : views.frames)
    got.emplace_back(rawValue(f.type), std::string(f.payload.begin(), f.payload.end()));
  return got;
}

std::vector<Bytes> eachByte(const Bytes& bytes) {
  std::vector<Bytes> out;
  for (auto b : bytes) out.push_back({b});
  return out;
}

TEST(FrameCodecTest, EncodesHeaderTypeAndPayload) {
  // An empty payload still gives length 1, for the type byte.
  EXPECT_EQ(FrameCodec::encode(MessageType::ping, {}).value(), (Bytes{0, 0, 0, 1, 8}));
  EXPECT_EQ(FrameCodec::encode(MessageType::hello, test::bytesOf("{}")).value(), frame(1, "{}"));

  // This payload plus its type byte makes a length of 16777216, the largest allowed. The four
  // length bytes are not counted in it, so the whole frame is 16777220 bytes.
  const Bytes largest(16777215, 0x5A);
  auto big = FrameCodec::encode(MessageType::mediaChunk, largest);
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->size(), 16777220u);
  EXPECT_EQ(Bytes(big->begin(), big->begin() + 5), header(16777216, 4));
  EXPECT_EQ(big->back(), 0x5A);

  // One more payload byte makes the length 16777217, which is over the limit.
  const Bytes tooLarge(16777216, 0);
  EXPECT_EQ(FrameCodec::encode(MessageType::mediaChunk, tooLarge).error(),
            FrameCodec::CodecError::frameTooLarge);

  // The header alone, for a payload sent from where it lies, is the whole frame's header.
  const auto alone = FrameCodec::encodeHeader(4, largest.size());
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(Bytes(alone->begin(), alone->end()), header(16777216, 4));
  // The argument is the payload size without the type byte, so the limit falls at the same payload
  // as for encode.
  EXPECT_EQ(FrameCodec::encodeHeader(4, tooLarge.size()).error(), FrameCodec::CodecError::frameTooLarge);
}

struct ParserCase {
  const char* name;
  std::vector<Bytes> appends;
  std::vector<Got> expected;  // one entry per append
  // This and framingFailed are compared once, after the last append of the case.
  std::size_t bufferedAfter;
  bool framingFailed = false;
};

std::vector<ParserCase> parserCases() {
  const auto hello = frame(1, "{\"a\":1}");
  std::vector<ParserCase> cases;

  ParserCase byteByByte{"one byte per append", eachByte(hello), {}, 0};
  // The frame has 12 bytes, so the first 11 appends must give nothing and the last one the whole
  // frame.
  byteByByte.expected.assign(hello.size() - 1, Got{});
  byteByByte.expected.push_back({{1, "{\"a\":1}"}});
  cases.push_back(byteByByte);

  // The cut after 6 bytes leaves the full header and the "l" in the first append; "ast" comes in
  // the second.
  const auto fourth = frame(8, "last");
  cases.push_back(
      {"three frames at once, a fourth incomplete",
       {frame(1, "a") + frame(3, "bb") + frame(4, "ccc") + Bytes(fourth.begin(), fourth.begin() + 6),
        Bytes(fourth.begin() + 6, fourth.end())},
       {{{1, "a"}, {3, "bb"}, {4, "ccc"}}, {{8, "last"}}},
       0});

  // A length of 0 cannot be valid, as the type byte alone makes it 1. After it there is no telling
  // where the next frame starts, so even a good frame in a later append is dropped and nothing
  // stays buffered.
  cases.push_back({"length 0 before a valid frame drops everything",
                   {lengthOnly(0) + frame(8, ""), frame(8, "")},
                   {{}, {}},
                   0,
                   true});
  // The frame before the bad length is still delivered, but the one after it is not.
  cases.push_back({"length above the limit after a valid frame",
                   {frame(8, "x") + header(16777217, 1) + frame(8, "")},
                   {{{8, "x"}}},
                   0,
                   true});
  // The limit itself is allowed, so the parser keeps the 5 header bytes and the 100 that followed
  // them.
  cases.push_back(
      {"length at the limit waits for its bytes", {header(16777216, 4) + Bytes(100, 1)}, {{}}, 105});
  // Types 1 to 45 are delivered in the test with many frames below, so 0 and 46 lie just outside
  // that range and 255 is the largest a byte can hold.
  for (std::uint8_t unknown : {0, 46, 255}) {
    cases.push_back({"an unknown type between two frames is skipped",
                     {frame(1, "a") + frame(unknown, "zzz") + frame(2, "b")},
                     {{{1, "a"}, {2, "b"}}},
                     0});
  }
  cases.push_back({"length 1 has an empty payload", {header(1, 9)}, {{{9, ""}}}, 0});
  cases.push_back({"a length without its type byte stays buffered", {lengthOnly(1)}, {{}}, 4});
  // Length 4 is the type byte and three payload bytes, one in the first append and two in the
  // second. The parser must still count off the payload it is skipping, or the frame of type 5
  // would be misread.
  cases.push_back({"an unknown type split across appends is skipped",
                   {header(4, 46) + Bytes{1}, Bytes{2, 3} + frame(5, "")},
                   {{}, {{5, ""}}},
                   0});
  return cases;
}

TEST(FrameParserTest, CutsStreamsAsDesigned) {
  for (const bool inPlace : {false, true}) {
    for (const auto& c : parserCases()) {
      SCOPED_TRACE(std::string(c.name) + (inPlace ? " (in place)" : ""));
      FrameParser parser;
      // The loop indexes expected by append, so unequal lists have to stop the test here.
      ASSERT_EQ(c.appends.size(), c.expected.size());
      for (std::size_t i = 0; i < c.appends.size(); ++i)
        EXPECT_EQ(inPlace ? runInPlace(parser, c.appends[i]) : run(parser, c.appends[i]), c.expected[i]) << i;
      EXPECT_EQ(parser.bufferedByteCount(), c.bufferedAfter);
      EXPECT_EQ(parser.framingFailed(), c.framingFailed);
    }
  }
}

// A stream of frames and where each begins, for cuts at every position.
struct Stream {
  Bytes bytes;
  std::vector<std::size_t> starts;
  Got frames;

  // A frame marked as not known still takes up bytes and has a start, but is left out of the
  // frames the reader should deliver.
  void add(std::uint8_t type, const std::string& payload, bool known = true) {
    starts.push_back(bytes.size());
    const Bytes encoded = frame(type, payload);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    if (known) frames.emplace_back(type, payload);
  }
  // What the reader still needs after `cut` bytes: the rest of the header or of the frame cut there.
  std::size_t missingAfter(std::size_t cut) const {
    // In sampleStream the second frame covers bytes 5 to 16. A cut at 7 has 2 of its header bytes,
    // so 3 are missing; a cut at 12 is past the header, so the 5 bytes up to 17 are. A cut on a
    // boundary lies inside no frame and gives 0.
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
      if (cut > starts[i] && cut < end) return cut - starts[i] < 5 ? 5 - (cut - starts[i]) : end - cut;
    }
    return 0;
  }
};

// The frames take 5, 12, 12, 305 and 6 bytes, 340 in all, which is small enough to try every cut.
// They include an empty payload, an unknown type and a payload much longer than its header.
Stream sampleStream() {
  Stream stream;
  stream.add(8, "");
  stream.add(1, "{\"a\":1}");
  stream.add(46, "skipped", false);
  stream.add(4, std::string(300, 'c'));
  stream.add(5, "z");
  return stream;
}

// Feeds `pieces` of the stream through the in-place reader; checks what it asks for after each piece
// and that every frame lying whole inside one piece is a view into that piece.
Got feedInPlace(const Stream& stream, const std::vector<std::size_t>& cuts) {
  FrameParser parser;
  Got got;
  std::size_t from = 0;
  // The extra round feeds what lies after the last cut. Cuts must be in ascending order; equal
  // cuts, or one at 0 or at the end, feed an empty piece.
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::size_t to = i < cuts.size() ? cuts[i] : stream.bytes.size();
    // Each piece is a buffer of its own that is gone after the round, so the views have to be used
    // within it and the parser must keep its own copy of an unfinished frame.
    const Bytes piece(stream.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                      stream.bytes.begin() + static_cast<std::ptrdiff_t>(to));
    const auto views = parser.appendInPlace(piece);
    for (std::size_t f = 0; f < views.frames.size(); ++f) {
      const auto& view = views.frames[f];
      got.emplace_back(rawValue(view.type), std::string(view.payload.begin(), view.payload.end()));
      // Only the first frame of a round can have begun in an earlier piece, so it alone may lie in
      // the carried buffer. An empty payload has no bytes whose place could be checked.
      const bool carried = f == 0 && !views.carried.empty() && view.payload.data() == views.carried.data();
      if (!carried && !view.payload.empty()) {
        EXPECT_GE(view.payload.data(), piece.data());
        EXPECT_LE(view.payload.data() + view.payload.size(), piece.data() + piece.size());
      }
    }
    EXPECT_EQ(parser.bytesToFrameEnd(), stream.missingAfter(to)) << "after byte " << to;
    from = to;
  }
  EXPECT_EQ(parser.bufferedByteCount(), 0u);
  return got;
}

TEST(FrameParserTest, InPlaceReaderFindsEveryFrameWhereverTheReadsEnd) {
  const Stream stream = sampleStream();
  const std::size_t size = stream.bytes.size();
  for (std::size_t cut = 0; cut <= size; ++cut) {
    SCOPED_TRACE("one cut at " + std::to_string(cut));
    EXPECT_EQ(feedInPlace(stream, {cut}), stream.frames);
  }
  // Two cuts close together put a whole read inside one header or one small frame.
  for (std::size_t first = 0; first <= size; ++first) {
    for (std::size_t second = first; second <= std::min(size, first + 12); ++second) {
      SCOPED_TRACE("cuts at " + std::to_string(first) + " and " + std::to_string(second));
      EXPECT_EQ(feedInPlace(stream, {first, second}), stream.frames);
    }
  }
}

TEST(FrameParserTest, InPlaceReaderTakesManyFramesAndAHugeReadEndingInAPartialHeader) {
  // 100,000 frames in one read, then 4 MiB of one frame with the next frame's header cut after 3 bytes.
  Stream many;
  for (int i = 0; i < 100000; ++i) many.add(static_cast<std::uint8_t>(1 + i % 45), std::to_string(i));
  // With no cuts the whole stream is a single read.
  EXPECT_EQ(feedInPlace(many, {}), many.frames);

  Stream huge;
  huge.add(4, std::string((4u << 20) - 100, 'h'));
  huge.add(6, "after");
  // The second frame starts at 4194209, so the read ends at 4194212 with 3 of its 5 header bytes.
  const std::size_t cut = huge.starts[1] + 3;
  FrameParser parser;
  const Bytes first(huge.bytes.begin(), huge.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
  const auto views = parser.appendInPlace(first);
  ASSERT_EQ(views.frames.size(), 1u);
  EXPECT_TRUE(views.carried.empty()) << "a frame that arrived whole is not copied";
  EXPECT_EQ(views.frames[0].payload.data(), first.data() + 5);
  EXPECT_EQ(views.frames[0].payload.size(), (4u << 20) - 100);
  EXPECT_EQ(parser.bufferedByteCount(), 3u);
  // Until the header is complete the parser asks for the rest of the header only, not for the
  // payload behind it.
  EXPECT_EQ(parser.bytesToFrameEnd(), 2u);
  EXPECT_EQ(
      runInPlace(parser, Bytes(huge.bytes.begin() + static_cast<std::ptrdiff_t>(cut), huge.bytes.end())),
      (Got{{6, "after"}}));
}

TEST(FrameParserTest, LargestFrameArrivesInOneMebibyteReceives) {
  Bytes payload(16777215);
  // Seven is odd, so the values run through all 256 bytes before repeating, and a shift of a few
  // bytes would show.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  const auto bytes = FrameCodec::encode(MessageType::mediaChunk, payload).value();

  FrameParser parser;
  std::vector<FrameParser::Frame> frames;
  // The frame is 16777220 bytes, 4 more than sixteen reads of 1048576, so it takes a seventeenth
  // read of 4 bytes to complete it.
  for (std::size_t at = 0; at < bytes.size(); at += 1 << 20) {
    const auto end = std::min(bytes.size(), at + (std::size_t{1} << 20));
    auto got = parser.append(std::span(bytes).subspan(at, end - at));
    if (end < bytes.size()) {
      EXPECT_TRUE(got.empty());
    }
    for (auto& f : got) frames.push_back(std::move(f));
  }
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].type, MessageType::mediaChunk);
  EXPECT_TRUE(frames[0].payload == payload);
  EXPECT_EQ(parser.bufferedByteCount(), 0u);
}

TEST(FrameParserTest, ResetDropsPartialFrameAndRecoversFromBrokenLength) {
  FrameParser parser;
  const auto hello = frame(1, "abc");
  // Six bytes are the header and the "a". Without the reset, the next frame's bytes would be taken
  // as the rest of this payload.
  EXPECT_TRUE(parser.append(std::span(hello).first(6)).empty());
  parser.reset();
  EXPECT_EQ(parser.bufferedByteCount(), 0u);
  EXPECT_EQ(run(parser, frame(8, "")), (Got{{8, ""}}));

  EXPECT_TRUE(parser.append(lengthOnly(0) + Bytes{1}).empty());
  EXPECT_TRUE(parser.framingFailed());
  // A broken length stays in force over later appends, so reset is what lets the same parser read
  // the next frame.
  parser.reset();
  EXPECT_FALSE(parser.framingFailed());
  EXPECT_EQ(run(parser, hello), (Got{{1, "abc"}}));
}

}  // namespace
}  // namespace kelmora
