#include <bit>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "broker/wire/Fields.h"
#include "tests/wire/WireTestUtil.h"

namespace kestrun::wire {
namespace {

using testing::Body;
using testing::SplitFields;

std::string WriteDouble(double v) {
  std::string out;
  FieldWriter(out).Double(v);
  return out.substr(0, out.size() - 1);
}

TEST(FieldWriter, WritesEachKindAsTheConsoleReadsIt) {
  std::string out;
  FieldWriter w(out);
  w.Int(0)
      .Int(-1)
      .Int(1001)
      .MaxInt(kUnsetInt)
      .MaxInt(5)
      .Double(4512.25)
      .Double(0.0001)
      .Double(kUnsetDouble)
      .MaxDouble(kUnsetDouble)
      .MaxDouble(1.5)
      .Decimal(2)
      .Decimal(0.5)
      .Decimal(kUnsetDouble)
      .Bool(true)
      .Bool(false)
      .String("ES")
      .String(std::string_view("a\0b", 3))
      .Empty();
  EXPECT_EQ(SplitFields(out),
            (std::vector<std::string>{"0", "-1", "1001", "", "5", "4512.25", "0.0001",
                                      "1.7976931348623157E308", "", "1.5", "2", "0.5", "", "1", "0",
                                      "ES", "ab", ""}));
}

TEST(FieldWriter, DoublesReadBackExactly) {
  for (double v : {4512.25, 0.1, 1.0 / 3.0, 123456.789012345, 1e-5, -2.75, 1e20}) {
    double back = 0.0;
    ASSERT_TRUE(ParseDouble(WriteDouble(v), back)) << v;
    EXPECT_EQ(back, v);
  }
  EXPECT_EQ(WriteDouble(0.0), "0");
  EXPECT_EQ(WriteDouble(100.0), "100");
}

TEST(FieldWriter, NumbersIgnoreACommaDecimalLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  const char* set = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"}) {
    set = std::setlocale(LC_ALL, name);
    if (set) break;
  }
  if (!set) GTEST_SKIP() << "no comma-decimal locale installed";
  const std::string text = WriteDouble(4512.25);
  const std::string body = Body({"4512.25"});
  FieldReader r(body);
  const double back = r.Double();
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(text, "4512.25");
  EXPECT_EQ(back, 4512.25);
}

TEST(FieldReader, ReadsEachKindWithItsDefaultsAndUnsetMarkers) {
  const std::string body = Body({"",
                                 "42",
                                 "-7",  // ints
                                 "",
                                 "2147483647",
                                 "3",  // max ints
                                 "",
                                 "4512.5",
                                 "1.0E-4",
                                 "1.7976931348623157E308",
                                 "1.797693135e+308",
                                 "Infinity",
                                 "",
                                 "0.0",  // max doubles
                                 "",
                                 "2147483647",
                                 "9223372036854775807",
                                 "1.7976931348623157E308",
                                 "2",
                                 "0.5",
                                 "",
                                 "1",
                                 "0",
                                 "5",  // bools
                                 "text"});
  FieldReader r(body);
  EXPECT_EQ(r.Int(), 0);
  EXPECT_EQ(r.Int(), 42);
  EXPECT_EQ(r.Int(), -7);
  EXPECT_EQ(r.MaxInt(), kUnsetInt);
  EXPECT_EQ(r.MaxInt(), kUnsetInt);
  EXPECT_EQ(r.MaxInt(), 3);
  EXPECT_EQ(r.Double(), 0.0);
  EXPECT_EQ(r.Double(), 4512.5);
  EXPECT_EQ(r.Double(), 0.0001);
  EXPECT_EQ(r.Double(), kUnsetDouble);
  EXPECT_EQ(r.Double(), kUnsetDouble);  // overflows a double: still "unset", not an error
  EXPECT_EQ(r.Double(), kUnsetDouble);
  EXPECT_EQ(r.MaxDouble(), kUnsetDouble);
  EXPECT_EQ(r.MaxDouble(), 0.0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.Decimal(), kUnsetDouble) << i;
  EXPECT_EQ(r.Decimal(), 2.0);
  EXPECT_EQ(r.Decimal(), 0.5);
  EXPECT_FALSE(r.Bool());
  EXPECT_TRUE(r.Bool());
  EXPECT_FALSE(r.Bool());
  EXPECT_TRUE(r.Bool());
  EXPECT_EQ(r.String(), "text");
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.AtEnd());
}

struct FaultCase {
  const char* name;
  std::string body;
  FieldFault fault;
  int field;
};

TEST(FieldReader, FaultsNameTheFieldAndStick) {
  const FaultCase cases[] = {
      {"text in int", Body({"1", "abc", "3"}), FieldFault::NotANumber, 1},
      {"decimal in int", Body({"1", "2.5"}), FieldFault::NotANumber, 1},
      {"int too large", Body({"1", "99999999999"}), FieldFault::OutOfRange, 1},
      {"missing field", Body({"1"}), FieldFault::Missing, 1},
      {"field without NUL",
       std::string("1\0"
                   "22",
                   4),
       FieldFault::Missing, 1},
      {"space in number", Body({"1", " 2"}), FieldFault::NotANumber, 1},
  };
  for (const FaultCase& c : cases) {
    FieldReader r(c.body);
    EXPECT_EQ(r.Int(), 1) << c.name;
    EXPECT_EQ(r.Int(), 0) << c.name;
    EXPECT_EQ(r.Int(), 0) << c.name;  // sticky: later reads give defaults
    EXPECT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.fault(), c.fault) << c.name;
    EXPECT_EQ(r.fault_field(), c.field) << c.name;
  }
  const std::string comma = Body({"4512,25"});
  FieldReader d(comma);
  EXPECT_EQ(d.Double(), 0.0);
  EXPECT_EQ(d.fault(), FieldFault::NotANumber);
  const std::string nan_body = Body({"nan"});
  FieldReader n(nan_body);
  (void)n.Double();
  EXPECT_EQ(n.fault(), FieldFault::NotANumber);
}

}  // namespace
}  // namespace kestrun::wire

namespace kestrun::wire {
namespace {

// The quick reading of plain numbers gives exactly what std::from_chars
// gives, bit for bit, and leaves everything else to it.
TEST(FieldParse, PlainNumbersReadAsFromCharsReadsThem) {
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "7",
                                    "-7",
                                    "42",
                                    "000123",
                                    "123456789012345678",
                                    "-999999999999999999",
                                    "1234567890123456789",
                                    "9223372036854775807",
                                    "6059.25",
                                    "-0.0",
                                    "0.1",
                                    "0.3",
                                    "2.675",
                                    "1.7976931348623157E308",
                                    "999999999999999",
                                    "9999999999999999",
                                    "0.0000000000000000000001",
                                    "1.00000000000000000000001",
                                    "5.",
                                    ".5",
                                    "-",
                                    "",
                                    "1e5",
                                    "+3",
                                    "1-2",
                                    "12a",
                                    "1.2.3",
                                    " 1",
                                    "0x10",
                                    "inf",
                                    "nan"};
  std::mt19937_64 random(19);
  for (int i = 0; i < 20000; ++i) {
    const int whole = static_cast<int>(random() % 100000);
    const int fraction_digits = static_cast<int>(random() % 8);
    std::string text = std::to_string(whole);
    if (fraction_digits > 0) {
      text += '.';
      for (int d = 0; d < fraction_digits; ++d) text += static_cast<char>('0' + random() % 10);
    }
    texts.push_back(random() % 4 == 0 ? "-" + text : text);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    double expected_double = 0.0;
    const std::string_view unsigned_text =
        text.size() > 1 && text[0] == '+' ? std::string_view(text).substr(1) : text;
    const auto d = std::from_chars(unsigned_text.data(),
                                   unsigned_text.data() + unsigned_text.size(), expected_double);
    const bool double_ok = d.ptr == unsigned_text.data() + unsigned_text.size() &&
                           (d.ec == std::errc() || d.ec == std::errc::result_out_of_range);
    double got_double = 12345.0;
    EXPECT_EQ(ParseDouble(text, got_double), double_ok);
    if (double_ok && d.ec == std::errc()) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(got_double),
                std::bit_cast<std::uint64_t>(expected_double));
    }

    std::int64_t expected_int = 0;
    const auto n = std::from_chars(text.data(), text.data() + text.size(), expected_int);
    const bool int_ok = n.ec == std::errc() && n.ptr == text.data() + text.size();
    std::int64_t got_int = 12345;
    EXPECT_EQ(ParseInt(text, got_int), int_ok);
    if (int_ok) {
      EXPECT_EQ(got_int, expected_int);
    }
  }
}

}  // namespace
}  // namespace kestrun::wire
