#include "broker/wire/Frame.h"

#include <charconv>

#include "broker/wire/Fields.h"

namespace kestrun::wire {

namespace {

std::uint32_t ReadBigEndian32(const char* p) {
  const auto b0 = static_cast<std::uint32_t>(static_cast<unsigned char>(p[0]));
  const auto b1 = static_cast<std::uint32_t>(static_cast<unsigned char>(p[1]));
  const auto b2 = static_cast<std::uint32_t>(static_cast<unsigned char>(p[2]));
  const auto b3 = static_cast<std::uint32_t>(static_cast<unsigned char>(p[3]));
  return (b0 << 24) | (b1 << 16) | (b2 << 8) | b3;
}

bool ParseVersionNumber(std::string_view text, int& out) {
  if (text.empty()) return false;
  int value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size() || value <= 0) return false;
  out = value;
  return true;
}

}  // namespace

FrameView SplitFrame(std::string_view bytes) {
  FrameView view;
  if (bytes.size() < kFrameHeaderBytes) return view;
  view.length = ReadBigEndian32(bytes.data());
  if (view.length == 0 || view.length > kMaxFrameLength) {
    view.status = FrameStatus::BadLength;
    return view;
  }
  if (bytes.size() - kFrameHeaderBytes < view.length) return view;
  view.status = FrameStatus::Frame;
  view.body = bytes.substr(kFrameHeaderBytes, view.length);
  view.consumed = kFrameHeaderBytes + view.length;
  return view;
}

void FrameSplitter::Compact() {
  const std::size_t handed_out =
      buffer_.empty() ? 0 : static_cast<std::size_t>(next_ - buffer_.data());
  // Keep only the partial frame; it is short next to what was handed out.
  buffer_.erase(0, handed_out);
  next_ = buffer_.data();
  end_ = next_ + buffer_.size();
}

void FrameSplitter::KeepRest() {
  if (broken_) {
    // Nothing more is handed out: drop the view of bytes about to go.
    if (in_place_) {
      buffer_.clear();
      next_ = end_ = nullptr;
    }
    after_ = {};
    in_place_ = false;
    return;
  }
  if (in_place_) {
    buffer_.assign(next_, static_cast<std::size_t>(end_ - next_));
    in_place_ = false;
  } else if (!after_.empty()) {
    Compact();
    buffer_.append(after_);
    after_ = {};
  } else {
    return;
  }
  next_ = buffer_.data();
  end_ = next_ + buffer_.size();
}

void FrameSplitter::Append(std::string_view bytes) {
  if (broken_ || bytes.empty()) return;
  KeepRest();
  Compact();
  buffer_.append(bytes);
  next_ = buffer_.data();
  end_ = next_ + buffer_.size();
}

FrameSplitter::Reading FrameSplitter::Read(std::string_view bytes) {
  if (broken_ || bytes.empty()) return Reading(*this);
  KeepRest();  // a reading within a reading: the outer one's rest first
  Compact();
  if (buffer_.empty()) {
    next_ = bytes.data();
    end_ = next_ + bytes.size();
    in_place_ = true;
    return Reading(*this);
  }
  // The buffer holds frames not handed out yet and then one cut short:
  // from `bytes`, copy what completes that one (its header first, when it
  // is cut inside it), and hand out the rest in place after it.
  std::size_t cut = 0;
  std::uint32_t length = 0;
  for (;;) {
    const std::size_t left = buffer_.size() - cut;
    if (left < kFrameHeaderBytes) break;
    length = ReadBigEndian32(buffer_.data() + cut);
    if (length == 0 || length > kMaxFrameLength || left - kFrameHeaderBytes < length) break;
    cut += kFrameHeaderBytes + length;
  }
  const std::size_t held = buffer_.size() - cut;
  std::size_t take = bytes.size();
  if (held < kFrameHeaderBytes) {
    const std::size_t header_left = kFrameHeaderBytes - held;
    if (bytes.size() >= header_left) {
      char header[kFrameHeaderBytes];
      buffer_.copy(header, held, cut);
      bytes.copy(header + held, header_left);
      length = ReadBigEndian32(header);
      // A bad length is reported from the buffer: its header is enough.
      take =
          length == 0 || length > kMaxFrameLength ? header_left : kFrameHeaderBytes + length - held;
    }
  } else if (length > 0 && length <= kMaxFrameLength) {
    take = kFrameHeaderBytes + length - held;
  } else {
    take = 0;  // a bad length, already whole in the buffer
  }
  if (take > bytes.size()) take = bytes.size();
  buffer_.append(bytes.substr(0, take));
  next_ = buffer_.data();
  end_ = next_ + buffer_.size();
  after_ = bytes.substr(take);
  return Reading(*this);
}

void FrameSplitter::Reset() {
  buffer_.clear();
  next_ = end_ = nullptr;
  after_ = {};
  in_place_ = false;
  broken_ = false;
  bad_length_ = 0;
}

void AppendFrame(std::string& out, std::string_view body) {
  const std::size_t start = BeginFrame(out);
  out.append(body);
  EndFrame(out, start);
}

void AppendClientHello(std::string& out) {
  out.append(kApiPrefix);
  char text[16] = {'v'};
  auto [ptr, ec] = std::to_chars(text + 1, text + sizeof text, kServerVersion);
  (void)ec;
  AppendFrame(out, std::string_view(text, static_cast<std::size_t>(ptr - text)));
}

std::string EncodeClientHello() {
  std::string out;
  AppendClientHello(out);
  return out;
}

bool ParseClientVersion(std::string_view body, VersionRange& out) {
  if (body.empty() || body.front() != 'v') return false;
  std::string_view text = body.substr(1);
  std::string_view options;
  if (const std::size_t space = text.find(' '); space != std::string_view::npos) {
    options = text.substr(space + 1);
    text = text.substr(0, space);
  }
  VersionRange range;
  range.connect_options = options;
  if (const std::size_t dots = text.find(".."); dots != std::string_view::npos) {
    if (!ParseVersionNumber(text.substr(0, dots), range.min_version) ||
        !ParseVersionNumber(text.substr(dots + 2), range.max_version)) {
      return false;
    }
  } else {
    if (!ParseVersionNumber(text, range.min_version)) return false;
    range.max_version = range.min_version;
  }
  if (range.min_version > range.max_version) return false;
  out = range;
  return true;
}

int NegotiateServerVersion(const VersionRange& range) {
  if (range.min_version <= kServerVersion && kServerVersion <= range.max_version) {
    return kServerVersion;
  }
  return 0;
}

}  // namespace kestrun::wire
