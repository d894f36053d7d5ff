/*
 * While a valid time has been fixed, now and today return it instead of the system clock.
 */
#include "platform/Clock.h"

namespace Clock {
namespace {
QDateTime& fixed()
{
    static QDateTime f;
    return f;
}
}

QDateTime now() { return fixed().isValid() ? fixed() : QDateTime::currentDateTime(); }
QDate today() { return now().date(); }
void setFixed(const QDateTime& at) { fixed() = at; }
}
