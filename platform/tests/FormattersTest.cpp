// Tests of the value formatters: byte counts, reduction percentages, counts and numbers as text.
#include "platform/Formatters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace platform;

// Fixed locales make the expected texts independent of the machine's settings. German swaps the
// roles of comma and point.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

// Units step by 1000. KB have no decimals, MB one and GB upwards two, with trailing zeros dropped:
// 1234567 gives 1.2 MB and 1234567890 gives 1.23 GB. The rounded value decides the unit, so
// 999950000 is 1000.0 MB and turns into 1 GB.
TEST(Formatters, ByteCountsInFileStyle) {
  const struct {
    qint64 bytes;
    const char* expected;  // nullptr: no text
  } cases[] = {
      {0, nullptr},
      {-5, nullptr},
      {1, "1 byte"},
      {2, "2 bytes"},
      {999, "999 bytes"},
      {1000, "1 KB"},
      {1499, "1 KB"},
      {1500, "2 KB"},
      {600000, "600 KB"},
      {999499, "999 KB"},
      {999500, "1 MB"},  // 999.5 KB rounds to 1000 KB: the next unit
      {1000000, "1 MB"},
      {1234567, "1.2 MB"},
      {1250000, "1.3 MB"},
      {999950000, "1 GB"},
      {1234567890, "1.23 GB"},
      // Halves round up also where the binary value of the quotient lies just below them.
      {1005000000, "1.01 GB"},
      {1015000000, "1.02 GB"},
      {1150000, "1.2 MB"},
      {4355000000, "4.36 GB"},
      {5000000000000, "5 TB"},
      {std::numeric_limits<qint64>::max(), "9.22 EB"},
  };
  for (const auto& c : cases) {
    const QString text = byteCountString(c.bytes, kEnglish);
    if (c.expected) {
      EXPECT_EQ(text, QString::fromUtf8(c.expected)) << c.bytes;
    } else {
      // isNull is stricter than a comparison with "", which an empty but non-null text would pass
      // as well.
      EXPECT_TRUE(text.isNull()) << c.bytes;
    }
  }
  EXPECT_EQ(byteCountString(1234567, kGerman), QStringLiteral("1,2 MB"));
}

// Below 10% the figure is rounded up to two decimals, from there on down to a whole percent:
// 1.23456% becomes 1.24%, 45.67% becomes 45%. The tiniest reduction therefore shows 0.01%, not
// zero. Products such as 0.57 * 100 come out just below 57 in binary, so rounding needs a small
// tolerance, yet one too small to lift 45.99999999% to 46%.
TEST(Formatters, PercentReduceRoundsUpSmallAndDownLargeReductions) {
  const struct {
    double fraction;
    const char* expected;  // nullptr: no text
  } cases[] = {
      {0, nullptr},
      {-0.25, nullptr},
      {std::nan(""), nullptr},
      {std::numeric_limits<double>::infinity(), nullptr},
      {0.1, "10%"},
      {0.0999, "9.99%"},
      {0.00001, "0.01%"},
      {0.05, "5%"},
      {0.0123456, "1.24%"},
      {0.09999999, "10%"},
      {0.4567, "45%"},
      {0.29, "29%"},
      {0.999, "99%"},
      // Binary error of products and of the reduction's own computation does not move a
      // boundary, while real differences next to one still count.
      {1.0 - 950000.0 / 1000000.0, "5%"},
      {1.0 - 710000.0 / 1000000.0, "29%"},
      {1.0 - 999900.0 / 1000000.0, "0.01%"},
      {0.57, "57%"},
      {0.014, "1.4%"},
      {0.0007, "0.07%"},
      {0.4599999999, "45%"},
      {0.01230000001, "1.24%"},
      {1e-300, "0.01%"},
      {1.0, "100%"},
      {12.5, "1,250%"},
  };
  for (const auto& c : cases) {
    const QString text = percentReduceString(c.fraction, kEnglish);
    if (c.expected) {
      EXPECT_EQ(text, QString::fromUtf8(c.expected)) << c.fraction;
    } else {
      EXPECT_TRUE(text.isNull()) << c.fraction;
    }
  }
  EXPECT_EQ(percentReduceString(0.0999, kGerman), QStringLiteral("9,99%"));
}

// The two functions are not opposites: a missing value, a null one or text makes both false.
// Fractions are compared unrounded, so 1.9 is still below two.
TEST(Formatters, CountsAsSwitches) {
  const struct {
    const char* name;
    QVariant count;
    bool twoOrMore;
    bool belowTwo;
  } cases[] = {
      {"no value", QVariant(), false, false},
      {"null", QVariant(QMetaType(QMetaType::Int)), false, false},
      {"0", 0, false, true},
      {"1", qint64(1), false, true},
      {"2", 2, true, false},
      {"3", 3u, true, false},
      {"-1", -1, false, true},
      {"1.9", 1.9, false, true},
      {"2.5", 2.5, true, false},
      {"text", QStringLiteral("2"), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(intCountToBool(c.count), c.twoOrMore) << c.name;
    EXPECT_EQ(intCountToBool2(c.count), c.belowTwo) << c.name;
  }
}

TEST(Formatters, NumbersAsText) {
  const struct {
    QVariant number;
    const char* expected;
  } cases[] = {
      {QVariant(), ""},
      {42, "42"},
      {qint64(-3), "-3"},
      {0.5, "0.5"},
      {3.0, "3"},
      {true, "1"},
      {QStringLiteral("as is"), "as is"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(stringToNumberForward(c.number), QString::fromUtf8(c.expected)) << c.expected;
  // QString treats null and empty as equal, so the table cannot tell them apart and the non-null
  // result for a missing value is checked here.
  EXPECT_FALSE(stringToNumberForward(QVariant()).isNull());
}

// Input without a digit yields 0 and asks for a beep; input with digits that is no number, such as
// 12abc, yields an invalid variant and no beep. The group separator follows the locale: 1.234 is
// 1234 in German.
TEST(Formatters, TextAsNumbers) {
  const struct {
    const char* name;
    QVariant value;
    QLocale locale;
    QVariant number;  // invalid: no value
    bool beep;
  } cases[] = {
      {"a number", qint64(5), kEnglish, qint64(5), false},
      {"a real", 2.5, kEnglish, 2.5, false},
      {"no value", QVariant(), kEnglish, qint64(0), true},
      {"letters only", QStringLiteral("abc"), kEnglish, qint64(0), true},
      {"empty text", QStringLiteral(""), kEnglish, qint64(0), true},
      {"whole number", QStringLiteral("150"), kEnglish, qint64(150), false},
      {"grouped", QStringLiteral("1,234"), kEnglish, qint64(1234), false},
      {"decimal", QStringLiteral("12.5"), kEnglish, 12.5, false},
      {"spaces around", QStringLiteral(" 7 "), kEnglish, qint64(7), false},
      {"German decimal", QStringLiteral("1,5"), kGerman, 1.5, false},
      {"German grouped", QStringLiteral("1.234"), kGerman, qint64(1234), false},
      {"digit in words", QStringLiteral("12abc"), kEnglish, QVariant(), false},
      {"two points", QStringLiteral("1.2.3"), kEnglish, QVariant(), false},
  };
  for (const auto& c : cases) {
    const NumberFromText result = stringToNumberReverse(c.value, c.locale);
    EXPECT_EQ(result.beep, c.beep) << c.name;
    EXPECT_EQ(result.number.isValid(), c.number.isValid()) << c.name;
    if (c.number.isValid()) {
      EXPECT_EQ(result.number, c.number) << c.name;
      // QVariant compares numbers across types, so qint64(5) equals 5.0. The type check is what
      // keeps whole numbers integral and decimals real.
      EXPECT_EQ(result.number.typeId(), c.number.typeId()) << c.name;
    }
  }
}

}  // namespace
