#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/wire/Frame.h"
#include "tests/wire/WireTestUtil.h"

namespace kestrun::wire {
namespace {

using testing::Framed;
using testing::LengthPrefix;

TEST(Handshake, ClientSendsPrefixThenUnterminatedVersionText) {
  EXPECT_EQ(EncodeClientHello(), std::string("API\0\0\0\0\4v176", 12));
}

TEST(Handshake, ServerParsesVersionRangesAndNegotiates) {
  struct Case {
    std::string_view text;
    bool parses;
    int min_version, max_version, negotiated;
  };
  const Case cases[] = {
      {"v176", true, 176, 176, 176},
      {"v100..193", true, 100, 193, 176},
      {"v157..178 +PACEAPI", true, 157, 178, 176},
      {"v177..193", true, 177, 193, 0},
      {"v100..175", true, 100, 175, 0},
      {"v100..v193", false, 0, 0, 0},
      {"176", false, 0, 0, 0},
      {"v", false, 0, 0, 0},
      {"v200..100", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    VersionRange range;
    ASSERT_EQ(ParseClientVersion(c.text, range), c.parses) << c.text;
    if (!c.parses) continue;
    EXPECT_EQ(range.min_version, c.min_version) << c.text;
    EXPECT_EQ(range.max_version, c.max_version) << c.text;
    EXPECT_EQ(NegotiateServerVersion(range), c.negotiated) << c.text;
  }
}

std::vector<std::string> Drain(FrameSplitter& splitter) {
  std::vector<std::string> bodies;
  for (FrameView f = splitter.Next(); f.status == FrameStatus::Frame; f = splitter.Next()) {
    bodies.emplace_back(f.body);
  }
  return bodies;
}

TEST(FrameSplitter, ReassemblesFramesAcrossAnyChunkBoundaries) {
  const std::string stream =
      Framed({"1", "6", "1", "1", "4512.25", "3", "0"}) + Framed({"2", "6", "1", "0", "12"}) +
      Framed({"4", "2", "-1", "2104", "Market data farm connection is OK:usfarm", ""});
  std::vector<std::string> whole;
  {
    FrameSplitter s;
    s.Append(stream);
    whole = Drain(s);
  }
  ASSERT_EQ(whole.size(), 3u);
  for (std::size_t chunk : {1u, 2u, 3u, 5u, 7u, 13u, 64u}) {
    FrameSplitter s;
    std::vector<std::string> got;
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
      s.Append(std::string_view(stream).substr(i, chunk));
      for (const std::string& b : Drain(s)) got.push_back(b);
    }
    EXPECT_EQ(got, whole) << "chunk " << chunk;
    EXPECT_EQ(s.pending_bytes(), 0u);
    EXPECT_FALSE(s.broken());
  }
}

TEST(FrameSplitter, TruncatedFrameWaitsForMoreBytes) {
  const std::string frame = Framed({"9", "1", "1001"});
  FrameSplitter s;
  s.Append(std::string_view(frame).substr(0, frame.size() - 1));
  EXPECT_EQ(s.Next().status, FrameStatus::NeedMore);
  s.Append(std::string_view(frame).substr(frame.size() - 1));
  const FrameView f = s.Next();
  ASSERT_EQ(f.status, FrameStatus::Frame);
  EXPECT_EQ(f.body, std::string_view(frame).substr(4));
}

TEST(FrameSplitter, RefusesZeroAndOversizedLengthsWithoutBuffering) {
  for (std::uint32_t length : {0u, kMaxFrameLength + 1, 0xFFFFFFFFu}) {
    FrameSplitter s;
    s.Append(LengthPrefix(length));
    const FrameView f = s.Next();
    EXPECT_EQ(f.status, FrameStatus::BadLength) << length;
    EXPECT_EQ(f.length, length);
    EXPECT_TRUE(s.broken());
    // A broken stream stays broken and buffers nothing more.
    s.Append(Framed({"9", "1", "1"}));
    EXPECT_EQ(s.Next().status, FrameStatus::BadLength);
    EXPECT_LE(s.pending_bytes(), 4u);
  }
  // The largest allowed length just waits for its bytes.
  FrameSplitter s;
  s.Append(LengthPrefix(kMaxFrameLength));
  EXPECT_EQ(s.Next().status, FrameStatus::NeedMore);
}

TEST(FrameSplitter, BadLengthAfterGoodFramesIsReportedInOrder) {
  FrameSplitter s;
  s.Append(Framed({"53", "1"}) + LengthPrefix(0));
  EXPECT_EQ(s.Next().status, FrameStatus::Frame);
  EXPECT_EQ(s.Next().status, FrameStatus::BadLength);
}

}  // namespace
}  // namespace kestrun::wire
