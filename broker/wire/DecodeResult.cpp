#include "broker/wire/DecodeResult.h"

namespace kestrun::wire {

std::string DecodeResult::Describe() const {
  std::string text;
  const std::string name = message.empty() ? "message id " + std::to_string(message_id)
                                           : std::string(message) + " message";
  switch (status) {
    case DecodeStatus::Ok:
      return name + " decoded";
    case DecodeStatus::Skipped:
      return "skipped " + name;
    case DecodeStatus::Malformed:
      text = "malformed " + name;
      if (fault != FieldFault::None) {
        text += ": field " + std::to_string(field_index) + " ";
        text += FieldFaultText(fault);
      }
      return text;
  }
  return text;
}

}  // namespace kestrun::wire
