#include "Samples.h"

#include <algorithm>
#include <cmath>

// Interpolates linearly between sorted neighbours. With 5 samples and q = 0.75, pos is 3.0, so the
// fourth value. With 4 samples, pos is 2.25, a quarter of the way from the third value to the
// fourth. No samples give 0.
double Samples::quantile(double q) const
{
    if (m_ms.isEmpty()) return 0;
    QVector<double> s = m_ms;
    std::sort(s.begin(), s.end());
    const double pos = q * double(s.size() - 1);
    const int lo = int(std::floor(pos));
    const int hi = std::min(lo + 1, int(s.size()) - 1);
    return s[lo] + (s[hi] - s[lo]) * (pos - lo);
}

double Samples::median() const { return quantile(0.5); }
double Samples::min() const { return quantile(0.0); }
double Samples::max() const { return quantile(1.0); }

double Samples::spread() const
{
    const double m = median();
    return m > 0 ? (quantile(0.75) - quantile(0.25)) / 2 / m : 0;
}
