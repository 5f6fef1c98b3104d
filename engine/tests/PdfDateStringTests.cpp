// The PDF date text: local digits and the zone's offset from UT.
#include <engine/PDFCompressor.h>

#include <gtest/gtest.h>

#include <CaseName.h>

#include <QTimeZone>

#include <cstdlib>
#include <ctime>

using engine::PDFCompressor;

namespace {

// Checks how an instant is written as a PDF date text: the digits show local time, followed by
// that zone's offset from UT. The zone is either passed in, as in the table of cases, or taken
// from the process, which LocalZone switches for a while through the TZ variable. Most cases start
// from this one instant, so their expected texts differ only by the zone.
const QDateTime kInstant = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), QTimeZone::utc());

struct ZoneCase {
  const char* name;
  QTimeZone zone;
  QString expected;
};

class PdfDateZoneTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(PdfDateZoneTest, DigitsAndOffset) {
  EXPECT_EQ(PDFCompressor::pdfDateString(kInstant, GetParam().zone), GetParam().expected);
}

// The offset is added to 07:08:09, and the date must follow: ten hours behind gives 21:08:09 on 4
// March. Five and a half hours behind gives 01:38:09, with the sign covering both hours and
// minutes.
INSTANTIATE_TEST_SUITE_P(
    PdfDate, PdfDateZoneTest,
    ::testing::Values(ZoneCase{"UT", QTimeZone::utc(), QStringLiteral("D:20240305070809+00'00'")},
                      ZoneCase{"OneHourAhead", QTimeZone(3600), QStringLiteral("D:20240305080809+01'00'")},
                      ZoneCase{"FiveThirtyBehind", QTimeZone(-(5 * 3600 + 30 * 60)),
                               QStringLiteral("D:20240305013809-05'30'")},
                      ZoneCase{"QuarterHourAheadAcrossMidnight", QTimeZone(12 * 3600 + 45 * 60),
                               QStringLiteral("D:20240305195309+12'45'")},
                      ZoneCase{"BehindIntoThePreviousDay", QTimeZone(-10 * 3600),
                               QStringLiteral("D:20240304210809-10'00'")}),
    testsupport::CaseName());

// The local form follows the process's time zone, summer time included.
class LocalZone {
 public:
  // The old value is copied before setenv replaces it, and tzset makes the C library read the new
  // one.
  explicit LocalZone(const char* tz) : m_old(std::getenv("TZ") ? std::getenv("TZ") : "") {
    setenv("TZ", tz, 1);
    tzset();
  }
  ~LocalZone() {
    // An unset TZ was stored as empty text, so it is removed again.
    if (m_old.empty())
      unsetenv("TZ");
    else
      setenv("TZ", m_old.c_str(), 1);
    tzset();
  }

 private:
  std::string m_old;
};

TEST(PdfDateLocal, UsesTheCurrentZone) {
  struct Case {
    const char* tz;
    QDateTime instant;
    const char* expected;
  };
  // TZ counts offsets westward, opposite to the PDF text: "IST-5:30" is +05'30'. In July the third
  // zone is on summer time, 2:30 behind instead of 3:30, so 12:00 becomes 09:30.
  const Case cases[] = {
      {"UTC0", kInstant, "D:20240305070809+00'00'"},
      {"IST-5:30", kInstant, "D:20240305123809+05'30'"},
      {"NST3:30NDT,M3.2.0,M11.1.0", QDateTime(QDate(2024, 7, 1), QTime(12, 0, 0), QTimeZone::utc()),
       "D:20240701093000-02'30'"},
  };
  for (const Case& c : cases) {
    // Lives for one round, so the former zone is back before the next case.
    LocalZone zone(c.tz);
    EXPECT_EQ(PDFCompressor::pdfDateString(c.instant), QLatin1String(c.expected)) << c.tz;
  }
}

}  // namespace
