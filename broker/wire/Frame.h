#pragma once

// Connection prefix, version negotiation and framing.
//
// After TCP connects the client sends the 4 bytes "API\0", then the version
// text "v176" as one frame without a NUL. Every later message in both
// directions is a frame: a 4-byte big-endian length L, then L bytes of body.
// A length of 0 or above kMaxFrameLength is refused (the link is broken),
// never allocated.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrun::wire {

// The one server version this client speaks.
inline constexpr int kServerVersion = 176;
inline constexpr std::string_view kApiPrefix{"API\0", 4};
inline constexpr std::uint32_t kMaxFrameLength = 0xFFFFFF;
inline constexpr std::size_t kFrameHeaderBytes = 4;

enum class FrameStatus {
  Frame,      // a complete frame is available
  NeedMore,   // not enough bytes yet
  BadLength,  // the length prefix is 0 or too large: the stream is broken
};

struct FrameView {
  FrameStatus status = FrameStatus::NeedMore;
  std::string_view body;     // valid while the underlying bytes are
  std::uint32_t length = 0;  // the length prefix as read (also for BadLength)
  std::size_t consumed = 0;  // header + body bytes, when status is Frame
};

// Looks at the front of `bytes` (no buffering, no copy).
FrameView SplitFrame(std::string_view bytes);

// Buffers a byte stream and hands out whole frames. Partial frames wait for
// more bytes. Once a bad length is seen the splitter stays broken. The buffer
// grows to the largest frame seen and is then reused: no allocation per frame
// once warm.
//
// Append copies the bytes it is given. Read copies only the frame they end
// inside: the frames whole in them are handed out from them in place.
//
//   const wire::FrameSplitter::Reading reading = splitter.Read(bytes);
//   for (FrameView f = splitter.Next(); f.status == FrameStatus::Frame; f = splitter.Next()) ...
//   // when `reading` ends, the cut frame is kept and `bytes` may go
class FrameSplitter {
 public:
  FrameSplitter() = default;
  FrameSplitter(const FrameSplitter&) = delete;
  FrameSplitter& operator=(const FrameSplitter&) = delete;

  // Appending invalidates the bodies handed out before.
  void Append(std::string_view bytes);

  // The bytes passed to Read must stay as they are while the Reading lives;
  // when it ends, what the splitter has not handed out yet is copied into
  // its own buffer, however the reading ended (every frame read, a return
  // on a broken message, a Reset in between).
  class [[nodiscard]] Reading {
   public:
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    ~Reading() { splitter_.KeepRest(); }

   private:
    friend class FrameSplitter;
    explicit Reading(FrameSplitter& splitter) : splitter_(splitter) {}
    FrameSplitter& splitter_;
  };
  Reading Read(std::string_view bytes);
  // A temporary string would be gone before its frames are read.
  Reading Read(std::string&&) = delete;

  // The next frame; its body is valid until the next Append, Read or Next
  // call, or (a frame handed out in place) while the bytes read are.
  // Inline, and with no call on any path (a view returned by a call would
  // be copied through memory): for the short frames of market data a call
  // costs as much as the split itself.
  FrameView Next() {
    if (broken_) return {FrameStatus::BadLength, {}, bad_length_, 0};
    for (;;) {
      const auto left = static_cast<std::size_t>(end_ - next_);
      std::uint32_t length = 0;
      if (left >= kFrameHeaderBytes) {
        const auto* p = reinterpret_cast<const unsigned char*>(next_);
        length = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
                 std::uint32_t{p[3]};
        if (length == 0 || length > kMaxFrameLength) {
          broken_ = true;
          bad_length_ = length;
          return {FrameStatus::BadLength, {}, length, 0};
        }
        if (left - kFrameHeaderBytes >= length) {
          const char* const body = next_ + kFrameHeaderBytes;
          next_ = body + length;
          return {FrameStatus::Frame, std::string_view(body, length), length,
                  kFrameHeaderBytes + length};
        }
      }
      if (after_.empty()) return {FrameStatus::NeedMore, {}, length, 0};
      // The buffer's frame, completed by the bytes being read, has gone
      // out: the rest of them is handed out in place.
      next_ = after_.data();
      end_ = next_ + after_.size();
      after_ = {};
      in_place_ = true;
    }
  }
  bool broken() const { return broken_; }
  std::uint32_t bad_length() const { return bad_length_; }
  // Bytes received and not yet handed out.
  std::size_t pending_bytes() const {
    return static_cast<std::size_t>(end_ - next_) + after_.size();
  }
  void Reset();

 private:
  // Copies what is still handed out in place into the buffer.
  void KeepRest();
  // Drops what was handed out from the buffer; the rest stays at its front.
  void Compact();

  std::string buffer_;
  // What is handed out next: [next_, end_) in the buffer or, while a
  // Reading lives (in_place_), in the bytes it reads; then `after_`, the
  // bytes being read beyond the frame they completed in the buffer.
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  std::string_view after_;
  bool in_place_ = false;
  bool broken_ = false;
  std::uint32_t bad_length_ = 0;
};

// Client side: "API\0" then the framed text "v176".
void AppendClientHello(std::string& out);
std::string EncodeClientHello();

// Server side. The range a client announces: "v<min>..<max>" or "v<n>",
// optionally followed by " " and connect options.
struct VersionRange {
  int min_version = 0;
  int max_version = 0;
  std::string_view connect_options;
};
// Parses the body of the client's version frame; false when it is not one.
bool ParseClientVersion(std::string_view body, VersionRange& out);
// kServerVersion when the range contains it, else 0 (the server closes).
int NegotiateServerVersion(const VersionRange& range);

// Server's first frame: serverVersion and connectionTime (no message id).
// Its encoder is AppendServerHello in ServerEncode.h, its decoder the
// Decode(..., ServerHelloMessage&) overload in ClientDecode.h.

// Appends `body` (fields already NUL-terminated) as one frame.
void AppendFrame(std::string& out, std::string_view body);

}  // namespace kestrun::wire
