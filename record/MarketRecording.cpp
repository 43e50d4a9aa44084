#include "record/MarketRecording.h"

#include <zlib.h>

#include <charconv>
#include <cstdio>

namespace kestrun::record {
namespace {

std::string Field(std::string_view text) { return text.empty() ? "-" : std::string(text); }
std::string Unfield(std::string_view text) { return text == "-" ? "" : std::string(text); }

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t begin = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > begin) out.push_back(line.substr(begin, i - begin));
  }
  return out;
}

bool ToInt(std::string_view text, int& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool ToDouble(std::string_view text, double& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::string Price(double price) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.10g", price);
  return buffer;
}

}  // namespace

std::string TimeOfDay(std::int64_t ms) {
  if (ms < 0) ms = 0;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", static_cast<int>(ms / 3'600'000),
                static_cast<int>(ms / 60'000 % 60), static_cast<int>(ms / 1000 % 60),
                static_cast<int>(ms % 1000));
  return buffer;
}

std::optional<std::int64_t> ParseTimeOfDay(std::string_view text) {
  // "HH:MM", "HH:MM:SS" or "HH:MM:SS.mmm".
  int h = 0;
  int m = 0;
  int s = 0;
  int ms = 0;
  if (text.size() < 5 || text[2] != ':' || !ToInt(text.substr(0, 2), h) ||
      !ToInt(text.substr(3, 2), m))
    return std::nullopt;
  if (text.size() > 5) {
    if (text.size() < 8 || text[5] != ':' || !ToInt(text.substr(6, 2), s)) return std::nullopt;
    if (text.size() > 8 && (text.size() != 12 || text[8] != '.' || !ToInt(text.substr(9, 3), ms)))
      return std::nullopt;
  }
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || ms < 0) return std::nullopt;
  return ((h * 60 + m) * 60 + s) * std::int64_t{1000} + ms;
}

std::string HeaderText(const RecordingHeader& h) {
  std::string out = std::string(kMagic) + " " + std::to_string(h.version) + "\n";
  out += "contract " + Field(h.symbol) + " " + Field(h.security_type) + " " + Field(h.expiry) +
         " " + Field(h.exchange) + " " + Field(h.currency) + "\n";
  out += "tick " + Price(h.tick_size) + "\n";
  out += "start " + h.start + "\n";
  out += "events\n";
  return out;
}

std::string EventLine(const RecordedEvent& e) {
  std::string out = TimeOfDay(e.at_ms);
  switch (e.kind) {
    case EventKind::Price:
      out += " P " + std::to_string(e.type) + " " + Price(e.price);
      break;
    case EventKind::Size:
      out += " S " + std::to_string(e.type) + " " + std::to_string(e.size);
      break;
    case EventKind::Depth:
      out += " D " + std::to_string(e.position) + " " + std::to_string(e.operation) + " " +
             std::to_string(e.type) + " " + Price(e.price) + " " + std::to_string(e.size);
      break;
  }
  return out + "\n";
}

std::optional<Recording> ParseRecording(std::string_view text, std::string* error) {
  Recording r;
  int line_number = 0;
  bool in_events = false;
  bool magic_seen = false;
  const auto fail = [&](const std::string& why) -> std::optional<Recording> {
    if (error != nullptr) *error = "line " + std::to_string(line_number) + ": " + why;
    return std::nullopt;
  };
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++line_number;
    const std::vector<std::string_view> w = Words(line);
    if (w.empty()) continue;
    if (w[0] == kMagic) {
      // A later run's member of the same day: its header repeats.
      int version = 0;
      if (w.size() != 2 || !ToInt(w[1], version)) return fail("bad version line");
      if (version != kFormatVersion)
        return fail("format version " + std::string(w[1]) + " is not one this program reads (" +
                    std::to_string(kFormatVersion) + ")");
      r.header.version = version;
      in_events = magic_seen;
      magic_seen = true;
      continue;
    }
    if (!magic_seen) return fail("not a market recording");
    if (!in_events) {
      if (w[0] == "contract" && w.size() == 6) {
        r.header.symbol = Unfield(w[1]);
        r.header.security_type = Unfield(w[2]);
        r.header.expiry = Unfield(w[3]);
        r.header.exchange = Unfield(w[4]);
        r.header.currency = Unfield(w[5]);
      } else if (w[0] == "tick" && w.size() == 2) {
        if (!ToDouble(w[1], r.header.tick_size) || r.header.tick_size <= 0.0)
          return fail("bad tick size");
      } else if (w[0] == "start" && w.size() >= 2) {
        r.header.start = std::string(w[1]) + (w.size() > 2 ? " " + std::string(w[2]) : "");
      } else if (w[0] == "events") {
        in_events = true;
      } else {
        return fail("unknown header line");
      }
      continue;
    }
    if (w[0] == "contract" || w[0] == "tick" || w[0] == "start") continue;  // a repeated header
    if (w[0] == "events") continue;
    RecordedEvent e;
    const std::optional<std::int64_t> at = ParseTimeOfDay(w[0]);
    if (!at || w.size() < 4) return fail("bad event");
    e.at_ms = *at;
    bool ok = ToInt(w[2], e.type);
    if (w[1] == "P" && w.size() == 4) {
      e.kind = EventKind::Price;
      ok = ok && ToDouble(w[3], e.price);
    } else if (w[1] == "S" && w.size() == 4) {
      e.kind = EventKind::Size;
      ok = ok && ToInt(w[3], e.size);
    } else if (w[1] == "D" && w.size() == 7) {
      e.kind = EventKind::Depth;
      ok = ToInt(w[2], e.position) && ToInt(w[3], e.operation) && ToInt(w[4], e.type) &&
           ToDouble(w[5], e.price) && ToInt(w[6], e.size);
    } else {
      ok = false;
    }
    if (!ok) return fail("bad event");
    r.events.push_back(e);
  }
  if (!magic_seen) return fail("not a market recording");
  return r;
}

std::optional<Recording> ReadRecording(const std::string& path, std::string* error) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    if (error != nullptr) *error = "cannot open " + path;
    return std::nullopt;
  }
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const int n = gzread(file, buffer, sizeof buffer);
    if (n < 0) {
      int code = 0;
      if (error != nullptr) *error = path + ": " + gzerror(file, &code);
      gzclose(file);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  gzclose(file);
  std::string why;
  std::optional<Recording> r = ParseRecording(text, &why);
  if (!r && error != nullptr) *error = path + ": " + why;
  return r;
}

RecordingWriter::~RecordingWriter() { Close(); }

bool RecordingWriter::Open(const std::string& path, const RecordingHeader& header,
                           std::string* error) {
  Close();
  gzFile file = gzopen(path.c_str(), "ab");
  if (file == nullptr) {
    if (error != nullptr) *error = "cannot open " + path;
    return false;
  }
  file_ = file;
  path_ = path;
  // Every run's part of the day starts with the header again: a reader of
  // any one part knows what it holds.
  gzputs(file, HeaderText(header).c_str());
  Flush();
  return true;
}

void RecordingWriter::Write(const RecordedEvent& event) {
  if (file_ == nullptr) return;
  gzputs(static_cast<gzFile>(file_), EventLine(event).c_str());
  if (++unflushed_ >= kFlushEvery) Flush();
}

void RecordingWriter::Flush() {
  if (file_ == nullptr) return;
  gzflush(static_cast<gzFile>(file_), Z_SYNC_FLUSH);
  unflushed_ = 0;
}

void RecordingWriter::Close() {
  if (file_ == nullptr) return;
  gzclose(static_cast<gzFile>(file_));
  file_ = nullptr;
}

}  // namespace kestrun::record
