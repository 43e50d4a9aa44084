#pragma once

// Shared by the decoders of this folder; not part of the codec's interface.

#include <string_view>

#include "broker/wire/DecodeResult.h"
#include "broker/wire/Fields.h"

namespace kestrun::wire::detail {

inline DecodeResult ResultOf(const FieldReader& reader, int message_id, std::string_view name) {
  DecodeResult result;
  result.message_id = message_id;
  result.message = name;
  if (!reader.ok()) {
    result.status = DecodeStatus::Malformed;
    result.fault = reader.fault();
    result.field_index = reader.fault_field();
  }
  return result;
}

// Reads the message id and checks it is `expected`; on a mismatch the reader
// is marked faulty at field 0.
inline void OpenMessage(FieldReader& reader, int expected) {
  const int id = reader.Int();
  if (reader.ok() && id != expected) reader.Fail(FieldFault::Unsupported);
}

// An int read where unset means the field's default.
inline int OrDefault(int value, int fallback) { return IsUnset(value) ? fallback : value; }
inline double OrZero(double value) { return IsUnset(value) ? 0.0 : value; }

// Counts of repeated groups: a hostile count must not make a decoder loop for
// long or skip past the frame, so anything beyond the frame's own size is
// refused (each entry needs at least one byte).
inline bool CountFits(FieldReader& reader, int count, std::size_t body_size) {
  if (count < 0 || static_cast<std::size_t>(count) > body_size) {
    reader.Fail(FieldFault::OutOfRange);
    return false;
  }
  return true;
}

}  // namespace kestrun::wire::detail
