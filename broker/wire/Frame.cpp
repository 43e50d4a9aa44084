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

void FrameSplitter::Append(std::string_view bytes) {
  if (broken_ || bytes.empty()) return;
  if (read_pos_ == buffer_.size()) {
    buffer_.clear();
    read_pos_ = 0;
  } else if (read_pos_ > 0) {
    // Keep only the partial frame; it is short next to what was handed out.
    buffer_.erase(0, read_pos_);
    read_pos_ = 0;
  }
  buffer_.append(bytes);
}

void FrameSplitter::Reset() {
  buffer_.clear();
  read_pos_ = 0;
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
