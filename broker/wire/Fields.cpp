#include "broker/wire/Fields.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace kestrun::wire {

namespace {

// What a console writes for an unset double, and what the broker's own
// reader takes for one.
constexpr std::string_view kUnsetDoubleText = "1.7976931348623157E308";

// Values this large are the unset marker in one of its spellings
// (1.797693135e+308 even overflows a double).
constexpr double kUnsetThreshold = 1e308;

void AppendNul(std::string& out) { out.push_back('\0'); }

// The plain spellings nearly every field has ("42", "-3") are read here
// directly; anything else goes to std::from_chars, whose answer they give
// too. 18 digits always fit an int64.
bool PlainInt(std::string_view text, std::int64_t& out) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 18) return false;
  std::int64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<unsigned>(c - '0');
    if (digit > 9) return false;
    value = value * 10 + static_cast<std::int64_t>(digit);
  }
  out = negative ? -value : value;
  return true;
}

}  // namespace

std::string_view FieldFaultText(FieldFault fault) {
  switch (fault) {
    case FieldFault::None:
      return "no fault";
    case FieldFault::Missing:
      return "is missing";
    case FieldFault::NotANumber:
      return "is not a number";
    case FieldFault::OutOfRange:
      return "is out of range";
    case FieldFault::Unsupported:
      return "is not supported";
  }
  return "is invalid";
}

bool ParseInt(std::string_view text, std::int64_t& out) {
  if (PlainInt(text, out)) return true;
  std::int64_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last) return false;
  out = value;
  return true;
}

bool ParseDouble(std::string_view text, double& out) {
  // Plain decimals ("6059.25") directly, everything else by from_chars.
  const char* const end = text.data() + text.size();
  double plain = 0.0;
  if (ReadPlainDecimal(text.data(), end, plain) == end) {
    out = plain;
    return true;
  }
  if (text.size() > 1 && text.front() == '+') text.remove_prefix(1);
  const char* first = text.data();
  const char* last = text.data() + text.size();
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ptr != last || (ec != std::errc() && ec != std::errc::result_out_of_range)) return false;
  if (ec == std::errc::result_out_of_range) {
    // Overflow or underflow: the sign of the exponent tells which.
    const std::size_t e = text.find_first_of("eE");
    const bool underflow = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
    const bool negative = !text.empty() && text.front() == '-';
    if (underflow) {
      value = negative ? -0.0 : 0.0;
    } else {
      value = negative ? -HUGE_VAL : HUGE_VAL;
    }
  }
  out = value;
  return true;
}

// ---- FieldWriter ----

FieldWriter& FieldWriter::Int(std::int64_t v) {
  char buf[24];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;  // 24 bytes hold any int64
  out_.append(buf, ptr);
  AppendNul(out_);
  return *this;
}

FieldWriter& FieldWriter::MaxInt(int v) {
  if (IsUnset(v)) return Empty();
  return Int(v);
}

FieldWriter& FieldWriter::Double(double v) {
  if (std::isnan(v)) return Int(0);
  if (IsUnset(v) || v <= -kUnsetDouble) {
    if (v < 0) out_.push_back('-');
    out_.append(kUnsetDoubleText);
    AppendNul(out_);
    return *this;
  }
  // Plain decimals for the range prices and sizes live in ("0.0001", not
  // "1e-04"); exponent form beyond it. Both are the shortest text that reads
  // back to the same double.
  char buf[64];
  const double magnitude = std::fabs(v);
  const bool plain = v == 0.0 || (magnitude >= 1e-6 && magnitude < 1e15);
  auto [ptr, ec] = plain ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                         : std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;  // 64 bytes hold either form in these ranges
  out_.append(buf, ptr);
  AppendNul(out_);
  return *this;
}

FieldWriter& FieldWriter::MaxDouble(double v) {
  if (std::isnan(v) || IsUnset(v) || v <= -kUnsetDouble) return Empty();
  return Double(v);
}

FieldWriter& FieldWriter::Decimal(double v) { return MaxDouble(v); }

namespace {

constexpr int kPriceDigits = 10;

// The double nearest to v written with kPriceDigits significant digits.
double ToPriceDigits(double v) {
  if (!std::isfinite(v) || IsUnset(v) || v == 0.0) return v;
  char buf[64];
  const auto written =
      std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, kPriceDigits);
  double rounded = v;
  if (written.ec != std::errc()) return v;
  const auto read = std::from_chars(buf, written.ptr, rounded);
  return read.ec == std::errc() ? rounded : v;
}

}  // namespace

FieldWriter& FieldWriter::Price(double v) { return Double(ToPriceDigits(v)); }
FieldWriter& FieldWriter::MaxPrice(double v) { return MaxDouble(ToPriceDigits(v)); }

FieldWriter& FieldWriter::Bool(bool v) {
  out_.push_back(v ? '1' : '0');
  AppendNul(out_);
  return *this;
}

FieldWriter& FieldWriter::String(std::string_view v) {
  if (v.find('\0') == std::string_view::npos) {
    out_.append(v);
  } else {
    for (char c : v) {
      if (c != '\0') out_.push_back(c);
    }
  }
  AppendNul(out_);
  return *this;
}

FieldWriter& FieldWriter::Empty() {
  AppendNul(out_);
  return *this;
}

std::size_t BeginFrame(std::string& out) {
  const std::size_t start = out.size();
  out.append(4, '\0');
  return start;
}

void EndFrame(std::string& out, std::size_t frame_start) {
  const std::size_t length = out.size() - frame_start - 4;
  const auto n = static_cast<std::uint32_t>(length);
  out[frame_start + 0] = static_cast<char>((n >> 24) & 0xFF);
  out[frame_start + 1] = static_cast<char>((n >> 16) & 0xFF);
  out[frame_start + 2] = static_cast<char>((n >> 8) & 0xFF);
  out[frame_start + 3] = static_cast<char>(n & 0xFF);
}

// ---- FieldReader ----

void FieldReader::FailAt(FieldFault fault, int field) {
  if (fault_ != FieldFault::None) return;
  fault_ = fault;
  fault_field_ = field;
}

void FieldReader::Fail(FieldFault fault) { FailAt(fault, next_field_ > 0 ? next_field_ - 1 : 0); }

bool FieldReader::Next(std::string_view& field) {
  const int index = next_field_++;
  if (fault_ != FieldFault::None) return false;
  if (pos_ >= body_.size()) {
    FailAt(FieldFault::Missing, index);
    return false;
  }
  const char* begin = body_.data() + pos_;
  const char* end = body_.data() + body_.size();
  // Fields are short: a plain loop beats a call to memchr.
  const char* nul = begin;
  while (nul != end && *nul != '\0') ++nul;
  if (nul == end) {
    // The last field lacks its terminator: the frame was cut short.
    FailAt(FieldFault::Missing, index);
    pos_ = body_.size();
    return false;
  }
  const auto length = static_cast<std::size_t>(nul - begin);
  field = std::string_view(begin, length);
  pos_ += length + 1;
  return true;
}

std::string_view FieldReader::String() {
  std::string_view field;
  if (!Next(field)) return {};
  return field;
}

int FieldReader::GeneralInt() {
  std::string_view field;
  if (!Next(field) || field.empty()) return 0;
  std::int64_t value = 0;
  if (!ParseInt(field, value)) {
    FailAt(FieldFault::NotANumber, next_field_ - 1);
    return 0;
  }
  if (value < INT_MIN || value > INT_MAX) {
    FailAt(FieldFault::OutOfRange, next_field_ - 1);
    return 0;
  }
  return static_cast<int>(value);
}

int FieldReader::MaxInt() {
  std::string_view field;
  if (!Next(field)) return 0;
  if (field.empty()) return kUnsetInt;
  std::int64_t value = 0;
  if (!ParseInt(field, value)) {
    FailAt(FieldFault::NotANumber, next_field_ - 1);
    return 0;
  }
  if (value >= INT_MAX) return kUnsetInt;
  if (value < INT_MIN) {
    FailAt(FieldFault::OutOfRange, next_field_ - 1);
    return 0;
  }
  return static_cast<int>(value);
}

std::int64_t FieldReader::Long() {
  std::string_view field;
  if (!Next(field) || field.empty()) return 0;
  std::int64_t value = 0;
  if (!ParseInt(field, value)) {
    FailAt(FieldFault::NotANumber, next_field_ - 1);
    return 0;
  }
  return value;
}

double FieldReader::GeneralDouble(bool nan_allowed) {
  std::string_view field;
  if (!Next(field) || field.empty()) return 0.0;
  double value = 0.0;
  if (ParseDouble(field, value) && std::isnan(value) && nan_allowed) return value;
  if (!ParseDouble(field, value) || std::isnan(value)) {
    FailAt(FieldFault::NotANumber, next_field_ - 1);
    return 0.0;
  }
  if (value >= kUnsetThreshold) return kUnsetDouble;
  return value;
}

double FieldReader::MaxDouble() {
  std::string_view field;
  if (!Next(field)) return 0.0;
  if (field.empty()) return kUnsetDouble;
  double value = 0.0;
  if (!ParseDouble(field, value) || std::isnan(value)) {
    FailAt(FieldFault::NotANumber, next_field_ - 1);
    return 0.0;
  }
  if (value >= kUnsetThreshold) return kUnsetDouble;
  return value;
}

double FieldReader::GeneralDecimal() {
  const double value = MaxDouble();
  // 2147483647 and 9223372036854775807: the broker's unset int and long.
  if (value == 2147483647.0 || value >= 9.2233720368547e18) return kUnsetDouble;
  return value;
}

bool FieldReader::Bool() { return Int() != 0; }

void FieldReader::SkipRest(int count) {
  std::string_view field;
  for (int i = 0; i < count; ++i) {
    if (!Next(field)) return;
  }
}

}  // namespace kestrun::wire
