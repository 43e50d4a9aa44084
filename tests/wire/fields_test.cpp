#include <clocale>
#include <string>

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
  w.Int(0).Int(-1).Int(1001)
      .MaxInt(kUnsetInt).MaxInt(5)
      .Double(4512.25).Double(0.0001).Double(kUnsetDouble)
      .MaxDouble(kUnsetDouble).MaxDouble(1.5)
      .Decimal(2).Decimal(0.5).Decimal(kUnsetDouble)
      .Bool(true).Bool(false)
      .String("ES").String(std::string_view("a\0b", 3)).Empty();
  EXPECT_EQ(SplitFields(out),
            (std::vector<std::string>{"0", "-1", "1001", "", "5", "4512.25", "0.0001",
                                      "1.7976931348623157E308", "", "1.5", "2", "0.5", "",
                                      "1", "0", "ES", "ab", ""}));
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
  const std::string body =
      Body({"", "42", "-7",                                                // ints
            "", "2147483647", "3",                                         // max ints
            "", "4512.5", "1.0E-4", "1.7976931348623157E308", "1.797693135e+308", "Infinity",
            "", "0.0",                                                     // max doubles
            "", "2147483647", "9223372036854775807", "1.7976931348623157E308", "2", "0.5",
            "", "1", "0", "5",                                             // bools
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
      {"field without NUL", std::string("1\0" "22", 4), FieldFault::Missing, 1},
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
