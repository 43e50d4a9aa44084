#pragma once

// Field-level encoding of the console protocol.
//
// A message body is a run of fields, each ending in one NUL byte. Numbers are
// decimal text written and read without the locale (std::to_chars /
// std::from_chars). The reader never allocates: strings come back as views
// into the frame body, valid as long as that body is.
//
// The reader is sticky: the first fault (a missing field, a text where a
// number belongs) is remembered with its field number, later reads return
// defaults, and the decoder checks ok() once at the end. Nothing it is given
// can make it crash or read out of bounds.

#include <cfloat>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrun::wire {

// The broker's "not set" values for optional numbers.
inline constexpr int kUnsetInt = INT_MAX;        // 2147483647
inline constexpr double kUnsetDouble = DBL_MAX;  // 1.7976931348623157E308
inline constexpr std::int64_t kUnsetLong = INT64_MAX;

constexpr bool IsUnset(int v) { return v == kUnsetInt; }
constexpr bool IsUnset(double v) { return !(v < kUnsetDouble); }  // also NaN and +inf

enum class FieldFault {
  None,
  Missing,      // the frame ended before this field
  NotANumber,   // text where a number belongs
  OutOfRange,   // a number too large for its field
  Unsupported,  // a layout this codec does not speak (e.g. order conditions sent to us)
};

std::string_view FieldFaultText(FieldFault fault);

// Appends fields to a string. Each call writes one field and its NUL.
class FieldWriter {
 public:
  explicit FieldWriter(std::string& out) : out_(out) {}

  FieldWriter& Int(std::int64_t v);
  // Optional int: empty when unset (kUnsetInt).
  FieldWriter& MaxInt(int v);
  // Shortest text that reads back to the same double; an unset or infinite
  // value is written as the broker's own unset text "1.7976931348623157E308";
  // NaN as 0.
  FieldWriter& Double(double v);
  // Optional double: empty when unset (kUnsetDouble, infinite or NaN).
  FieldWriter& MaxDouble(double v);
  // A price the client sends: at most 10 significant digits, as the broker's
  // own client writes them, so binary noise (150.01 + 0.2 =
  // 150.20999999999998) goes out as the price meant ("150.21"). Otherwise
  // as Double and MaxDouble.
  FieldWriter& Price(double v);
  FieldWriter& MaxPrice(double v);
  // Sizes and quantities: like MaxDouble (empty when unset).
  FieldWriter& Decimal(double v);
  FieldWriter& Bool(bool v);
  // Text as is; NUL bytes cannot travel inside a field and are dropped.
  FieldWriter& String(std::string_view v);
  FieldWriter& Empty();

 private:
  std::string& out_;
};

// Frame helpers: BeginFrame appends a 4-byte length placeholder and returns
// its position; EndFrame writes the big-endian length of what followed it.
std::size_t BeginFrame(std::string& out);
void EndFrame(std::string& out, std::size_t frame_start);

// A decimal of at most 15 digits with at most one point inside ("6059.25",
// "-3", "12"), read from `p` up to the first NUL or `end`: the digits and
// the power of ten are exact doubles, so their quotient is the correctly
// rounded value, the one std::from_chars gives. Returns where it stopped,
// or nullptr when the text is not of that plain form. The plain readers
// are forced inline: they are the whole cost of the hot messages.
[[gnu::always_inline]] inline const char* ReadPlainDecimal(const char* p, const char* end,
                                                           double& out) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  // Unsigned, so that a longer run of digits wraps harmlessly before it is refused.
  std::uint64_t digits = 0;
  const char* const int_begin = p;
  for (unsigned d; p != end && (d = static_cast<unsigned>(*p - '0')) <= 9; ++p)
    digits = digits * 10 + d;
  const std::ptrdiff_t int_digits = p - int_begin;
  if (int_digits == 0) return nullptr;
  std::ptrdiff_t after_point = 0;
  if (p != end && *p == '.') {
    const char* const fraction_begin = ++p;
    for (unsigned d; p != end && (d = static_cast<unsigned>(*p - '0')) <= 9; ++p)
      digits = digits * 10 + d;
    after_point = p - fraction_begin;
    if (after_point == 0) return nullptr;
  }
  if (int_digits + after_point > 15 || (p != end && *p != '\0')) return nullptr;
  double value = static_cast<double>(digits);
  if (after_point > 0) value /= kPowersOfTen[after_point];
  out = negative ? -value : value;
  return p;
}

class FieldReader {
 public:
  explicit FieldReader(std::string_view body) : body_(body) {}
  // Goes on where another reader of the same body stood after `fields`
  // fields (its position()), so a field read once need not be read again.
  FieldReader(std::string_view body, std::size_t position, int fields)
      : body_(body), pos_(position), next_field_(fields) {}

  std::string_view String();
  // Empty reads as 0.
  [[gnu::always_inline]] int Int() {
    if (unsigned value = 0; ShortNumberField(value)) return static_cast<int>(value);
    // Nearly every int field is a few plain digits: read them in place.
    const char* const begin = body_.data() + pos_;
    const char* const end = body_.data() + body_.size();
    if (fault_ == FieldFault::None && begin != end) {
      const bool negative = *begin == '-';
      const char* p = begin + (negative ? 1 : 0);
      const char* const first_digit = p;
      // At most 9 digits here, so the value cannot overflow.
      const char* const limit = end - p > 9 ? p + 9 : end;
      int value = 0;
      for (unsigned d; p != limit && (d = static_cast<unsigned>(*p - '0')) <= 9; ++p) {
        value = value * 10 + static_cast<int>(d);
      }
      if (p != first_digit && p != end && *p == '\0') {
        pos_ = static_cast<std::size_t>(p + 1 - body_.data());
        ++next_field_;
        return negative ? -value : value;
      }
    }
    return GeneralInt();
  }
  // Empty or 2147483647 reads as kUnsetInt.
  int MaxInt();
  std::int64_t Long();
  // Empty reads as 0; any value of 1e308 or more (the broker's unset marker in
  // its several spellings, "Infinity") reads as kUnsetDouble.
  [[gnu::always_inline]] double Double() {
    double value = 0.0;
    return PlainDecimalField(value) ? value : GeneralDouble();
  }
  // As Double(), but a field that reads as "NaN" is that value rather than
  // a fault of the frame: a price the console could not give is the
  // reader's to refuse, not a reason to drop the link.
  [[gnu::always_inline]] double DoubleOrNaN() {
    double value = 0.0;
    return PlainDecimalField(value) ? value : GeneralDouble(true);
  }
  // Empty reads as kUnsetDouble; otherwise as Double().
  double MaxDouble();
  // Sizes and quantities: empty, 2147483647, 9223372036854775807 or
  // 1.7976931348623157E308 read as kUnsetDouble.
  [[gnu::always_inline]] double Decimal() {
    if (unsigned digits = 0; ShortNumberField(digits)) return static_cast<double>(digits);
    double value = 0.0;
    if (PlainDecimalField(value)) return value == 2147483647.0 ? kUnsetDouble : value;
    return GeneralDecimal();
  }
  // Nonzero int is true; empty is false.
  bool Bool();
  void Skip(int count) {
    const char* const end = body_.data() + body_.size();
    for (int i = 0; i < count; ++i) {
      const char* const begin = body_.data() + pos_;
      const char* p = begin;
      while (p != end && *p != '\0') ++p;
      if (fault_ != FieldFault::None || p == end) {
        SkipRest(count - i);
        return;
      }
      pos_ = static_cast<std::size_t>(p + 1 - body_.data());
      ++next_field_;
    }
  }

  bool ok() const { return fault_ == FieldFault::None; }
  FieldFault fault() const { return fault_; }
  // Index of the faulty field (0 = message id); -1 while ok().
  int fault_field() const { return fault_field_; }
  // Index of the next field to read.
  int next_field() const { return next_field_; }
  // Bytes read so far.
  std::size_t position() const { return pos_; }
  bool AtEnd() const { return pos_ >= body_.size(); }
  // Marks the reader faulty at the current field (for layout checks done by
  // the caller, such as an unsupported conditional group).
  void Fail(FieldFault fault);

 private:
  bool Next(std::string_view& field);
  void FailAt(FieldFault fault, int field);
  int GeneralInt();
  double GeneralDouble(bool nan_allowed = false);
  double GeneralDecimal();
  void SkipRest(int count);

  // The commonest field of all, one or two digits ("1", "12"): read it and
  // return true; anything else is left to the longer paths.
  [[gnu::always_inline]] bool ShortNumberField(unsigned& out) {
    const char* const p = body_.data() + pos_;
    const std::size_t left = body_.size() - pos_;
    if (fault_ != FieldFault::None || left < 2) return false;
    const auto first = static_cast<unsigned>(p[0] - '0');
    if (first > 9) return false;
    if (p[1] == '\0') {
      out = first;
      pos_ += 2;
      ++next_field_;
      return true;
    }
    const auto second = static_cast<unsigned>(p[1] - '0');
    if (second > 9 || left < 3 || p[2] != '\0') return false;
    out = first * 10 + second;
    pos_ += 3;
    ++next_field_;
    return true;
  }

  // A field ReadPlainDecimal reads: read it and return true; anything
  // else is left to the general path.
  [[gnu::always_inline]] bool PlainDecimalField(double& out) {
    const char* const begin = body_.data() + pos_;
    const char* const end = body_.data() + body_.size();
    if (fault_ != FieldFault::None) return false;
    const char* const p = ReadPlainDecimal(begin, end, out);
    if (p == nullptr || p == end) return false;  // it stops at the field's NUL or the end
    pos_ = static_cast<std::size_t>(p + 1 - body_.data());
    ++next_field_;
    return true;
  }

  std::string_view body_;
  std::size_t pos_ = 0;
  int next_field_ = 0;
  FieldFault fault_ = FieldFault::None;
  int fault_field_ = -1;
};

// Parsers behind the reader, for callers holding a single field.
bool ParseInt(std::string_view text, std::int64_t& out);
bool ParseDouble(std::string_view text, double& out);

}  // namespace kestrun::wire
