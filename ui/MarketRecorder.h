#pragma once

// Records TWS1's market data while the trader has it switched on: every
// price and size tick and every depth event, with the local time it
// arrived, into one compressed file a day in the JTS folder beside the logs
// (KESTRUN_Record/ES_20270305.ksr.gz). It stands between the link and the
// market feed and passes every event on unchanged.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "broker/TwsEvents.h"
#include "config/ContractDescription.h"
#include "record/MarketRecording.h"

namespace kestrun {

class Clock;
class StatusReporter;

class MarketRecorder final : public MarketDataEvents {
 public:
  struct Seams {
    // The traded contract and its tick size, for the file's header.
    std::function<ContractDescription()> contract;
    std::function<double()> tick_size;
  };
  MarketRecorder(MarketDataEvents& next, const Clock& clock, StatusReporter& status,
                 std::string jts_folder, Seams seams);

  void SetOn(bool on);
  bool on() const { return on_; }
  // The file written now (empty until the first event of the day).
  const std::string& path() const { return writer_.path(); }

  void tickPrice(int ticker_id, int tick_type, double price, int can_auto_execute) override;
  void tickSize(int ticker_id, int tick_type, int size) override;
  void marketDepth(int ticker_id, int position, int operation, int side, double price,
                   int size) override;

  static constexpr std::string_view kFolderName = "KESTRUN_Record";
  // "ES_20270305.ksr.gz".
  static std::string FileName(std::string_view symbol, int year, int month, int day);

 private:
  void Write(record::RecordedEvent event);
  // The ticks seen last of each type, on or off: a file opened mid-stream
  // starts with the market as it stands.
  static constexpr int kTickTypes = 100;
  std::array<double, kTickTypes> last_price_{};
  std::array<int, kTickTypes> last_size_{};
  std::array<bool, kTickTypes> price_seen_{};
  std::array<bool, kTickTypes> size_seen_{};
  // The depth rows as they stand (asks, bids), for the same start.
  struct Row {
    double price = 0.0;
    int size = 0;
  };
  std::array<std::vector<Row>, 2> book_{};

  MarketDataEvents& next_;
  const Clock& clock_;
  StatusReporter& status_;
  std::string jts_folder_;
  Seams seams_;
  bool on_ = false;
  bool failed_ = false;  // told once; tried again the next day or switch
  int day_ = 0;          // yyyymmdd of the open file
  record::RecordingWriter writer_;
};

}  // namespace kestrun
