// The sampling-interval texts of the Channel Settings dialog's rate column.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "dialogs/channels/sampleinterval.h"

namespace {

std::u16string Text(double seconds) {
  return std::u16string(ChannelSettingsDlg::FormatSampleInterval(seconds).c_str());
}

TEST(FormatSampleInterval, RoundsIntoMinutesSecondsOrSamplesPerSecond) {
  struct Case {
    double seconds;
    const char16_t *text;
  };
  const Case cases[] = {
      {0.001, u"1k /s"},        {0.0025, u"400 /s"},     {2, u"2 s/sample"},
      {90, u"2 min/sample"},    {1.0 / 999.6, u"1k /s"}, {1, u"1 /s"},
      {120, u"2 min/sample"},   {59.4, u"59 s/sample"},  {60, u"1 min/sample"},
      {1.0 / 999.4, u"999 /s"}, {1.0 / 2500, u"3k /s"},  {1e-6, u"1000k /s"},
  };
  for (const Case &c : cases) EXPECT_EQ(Text(c.seconds), c.text) << c.seconds;
}

// The interval of a rate of 0, a negative or a non-finite rate has no text (it would be
// divided by).
TEST(FormatSampleInterval, AnIntervalThatIsNoPositiveNumberHasNoText) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double rate : {0.0, -5.0, inf, -inf, std::nan("")}) EXPECT_EQ(Text(1 / rate), u"") << rate;
  EXPECT_EQ(Text(0), u"");
}

}  // namespace
