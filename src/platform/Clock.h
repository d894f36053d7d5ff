#pragma once
// The one source of "now", so that tests can fix today.
#include <QDateTime>

namespace Clock {
QDateTime now();
QDate today();
// Fixes the clock (tests); an invalid value lets it run again.
void setFixed(const QDateTime& at);
}
