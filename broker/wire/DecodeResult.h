#pragma once

#include <string>
#include <string_view>

#include "broker/wire/Fields.h"

namespace kestrun::wire {

enum class DecodeStatus {
  Ok,
  Skipped,    // a well-framed message this codec does not handle: ignore it
  Malformed,  // a message that cannot be read: the link should be closed
};

// Outcome of decoding one frame body. `message` names the message in the
// protocol's own words ("tickPrice", "openOrder"); it points to static text.
struct DecodeResult {
  DecodeStatus status = DecodeStatus::Ok;
  int message_id = 0;
  std::string_view message;
  FieldFault fault = FieldFault::None;
  int field_index = -1;  // 0 = the message id field

  bool ok() const { return status == DecodeStatus::Ok; }
  bool malformed() const { return status == DecodeStatus::Malformed; }
  // One line for the trader or the log, e.g.
  // "malformed tickPrice message: field 4 is not a number".
  std::string Describe() const;
};

}  // namespace kestrun::wire
