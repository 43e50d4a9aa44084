#include <algorithm>
#include <memory>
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

// Read hands out frames in place; each chunk here lives only as long as its
// reading (then it is overwritten and freed), so a splitter that kept a view
// of it would hand out the wrong bytes, and the address sanitizer would
// stop it. Readings that end early (one frame taken, or none) keep the rest.
TEST(FrameSplitter, ReadingInPlaceHandsOutWhatAppendingDoes) {
  std::string stream;
  for (int i = 0; i < 6; ++i) {
    stream += Framed({"1", "6", "1", "1", "4512.25", "3", "0"}) +
              Framed({"2", "6", "1", "0", "12"}) +
              Framed({"4", "2", "-1", "2104", "Market data farm connection is OK:usfarm", ""});
  }
  std::vector<std::string> whole;
  {
    FrameSplitter s;
    s.Append(stream);
    whole = Drain(s);
  }
  enum class Feed { Read, Alternate, ReadOneFrame, ReadNoFrame };
  for (const Feed feed : {Feed::Read, Feed::Alternate, Feed::ReadOneFrame, Feed::ReadNoFrame}) {
    for (std::size_t chunk : {1u, 2u, 3u, 4u, 5u, 7u, 13u, 64u, 1000u}) {
      SCOPED_TRACE(::testing::Message() << "feed " << static_cast<int>(feed) << " chunk " << chunk);
      FrameSplitter s;
      std::vector<std::string> got;
      int n = 0;
      for (std::size_t i = 0; i < stream.size(); i += chunk, ++n) {
        const std::string_view part = std::string_view(stream).substr(i, chunk);
        auto bytes = std::make_unique<char[]>(part.size());
        std::copy(part.begin(), part.end(), bytes.get());
        const std::string_view held(bytes.get(), part.size());
        if (feed == Feed::Alternate && n % 2 == 1) {
          s.Append(held);
          for (const std::string& b : Drain(s)) got.push_back(b);
        } else {
          const FrameSplitter::Reading reading = s.Read(held);
          if (feed == Feed::ReadOneFrame) {
            if (const FrameView f = s.Next(); f.status == FrameStatus::Frame)
              got.emplace_back(f.body);
          } else if (feed != Feed::ReadNoFrame || n % 3 == 2) {
            for (const std::string& b : Drain(s)) got.push_back(b);
          }
        }
        std::fill(bytes.get(), bytes.get() + part.size(), '\xEE');
      }
      for (const std::string& b : Drain(s)) got.push_back(b);
      EXPECT_EQ(got, whole);
      EXPECT_EQ(s.pending_bytes(), 0u);
      EXPECT_FALSE(s.broken());
    }
  }
}

TEST(FrameSplitter, ReadingKeepsNothingOnceResetOrBroken) {
  const std::string frame = Framed({"9", "1", "1001"});
  const std::string cut = frame + frame.substr(0, 5);
  const std::string bad = frame + LengthPrefix(0) + frame;
  FrameSplitter s;
  {
    const FrameSplitter::Reading reading = s.Read(cut);
    ASSERT_EQ(s.Next().status, FrameStatus::Frame);
    s.Reset();
  }
  EXPECT_EQ(s.pending_bytes(), 0u);
  {
    const FrameSplitter::Reading reading = s.Read(bad);
    ASSERT_EQ(s.Next().status, FrameStatus::Frame);
    EXPECT_EQ(s.Next().status, FrameStatus::BadLength);
  }
  EXPECT_TRUE(s.broken());
  EXPECT_EQ(s.pending_bytes(), 0u);
  // A bad length whose header the read completes is reported too.
  const std::string bad_header = LengthPrefix(0);
  const std::string rest = bad_header.substr(2) + frame;
  FrameSplitter t;
  t.Append(std::string_view(bad_header).substr(0, 2));
  {
    const FrameSplitter::Reading reading = t.Read(rest);
    EXPECT_EQ(t.Next().status, FrameStatus::BadLength);
  }
  EXPECT_TRUE(t.broken());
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
