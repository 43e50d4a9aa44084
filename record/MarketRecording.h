#pragma once

// A recorded day of one contract's market data: what the console sent for
// the traded contract (every price and size tick and every depth event) with
// the local time it arrived. One gzip-compressed text file a day; the format
// is versioned and reads as
//
//   kestrun-recording 1
//   contract ES FUT 202703 CME USD       symbol, type, expiry, exchange, currency ("-": none)
//   tick 0.25
//   start 2027-03-05 09:05:07.000        when the recording began
//   events
//   09:05:07.120 P 1 5998.25             price tick: tick type, price
//   09:05:07.120 S 0 12                  size tick: tick type, size
//   09:05:07.300 D 0 1 1 5998.25 12      depth: position, operation, side, price, size
//
// A later run of the same day appends its events to the same file (gzip
// members follow one another), so a day is one file however often the
// program starts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun::record {

inline constexpr int kFormatVersion = 1;
inline constexpr std::string_view kMagic = "kestrun-recording";

struct RecordingHeader {
  int version = kFormatVersion;
  std::string symbol;
  std::string security_type;
  std::string expiry;
  std::string exchange;
  std::string currency;
  double tick_size = 0.0;
  std::string start;  // "2027-03-05 09:05:07.000"
};

enum class EventKind { Price, Size, Depth };

struct RecordedEvent {
  std::int64_t at_ms = 0;  // since the local day's midnight
  EventKind kind = EventKind::Price;
  int type = 0;  // the tick type; for depth, the side (0 ask, 1 bid)
  double price = 0.0;
  int size = 0;
  int position = 0;   // depth only
  int operation = 0;  // depth only: 0 insert, 1 update, 2 delete
  friend bool operator==(const RecordedEvent&, const RecordedEvent&) = default;
};

struct Recording {
  RecordingHeader header;
  std::vector<RecordedEvent> events;  // in the order they arrived
};

std::string HeaderText(const RecordingHeader& header);
std::string EventLine(const RecordedEvent& event);
// "09:05:07.120"; and back (nullopt for anything else).
std::string TimeOfDay(std::int64_t ms);
std::optional<std::int64_t> ParseTimeOfDay(std::string_view text);

// The whole text of a recording; `error` says where it went wrong.
std::optional<Recording> ParseRecording(std::string_view text, std::string* error);
// Reads a gzip file (or plain text); nullopt with `error` when it cannot.
std::optional<Recording> ReadRecording(const std::string& path, std::string* error);

// Appends events to a day's file, writing the header when the file is new.
class RecordingWriter {
 public:
  RecordingWriter() = default;
  ~RecordingWriter();
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;

  bool Open(const std::string& path, const RecordingHeader& header, std::string* error);
  bool is_open() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  void Write(const RecordedEvent& event);
  // What was written reaches the file (a crash then loses nothing before).
  void Flush();
  void Close();

  // Flushed after this many events, so a crash loses at most these.
  static constexpr int kFlushEvery = 256;

 private:
  void* file_ = nullptr;  // gzFile
  std::string path_;
  int unflushed_ = 0;
};

}  // namespace kestrun::record
