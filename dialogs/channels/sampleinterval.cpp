/*
 * Turns a sampling interval into display text, picking minutes, seconds or a rate by its size; the
 * classic locale keeps digit grouping out of the numbers.
 */
#include "dialogs/channels/sampleinterval.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace ChannelSettingsDlg {

namespace {

double Rounded(double v) { return std::trunc(v + 0.5); }

}  // namespace

ZEL::String FormatSampleInterval(double x) {
  if (!std::isfinite(x) || x <= 0) return ZEL::String();
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::fixed << std::setprecision(0);
  if (x >= 60) {
    text << Rounded(x / 60) << " min/sample";
  } else if (x > 1) {
    text << Rounded(x) << " s/sample";
  } else {
    // The rate is rounded before its unit is chosen: 999.6 becomes 1000 and shows as 1k, not as
    // 1000.
    const double n = Rounded(1 / x);
    if (n < 1000)
      text << n << " /s";
    else
      text << Rounded(n / 1000) << "k /s";
  }
  return ZEL::String::FromUtf8(text.str());
}

}  // namespace ChannelSettingsDlg
