/*
 * Configures the shared registration-year window to count books, under this window's own title.
 */
#pragma once
#include "reports/RegistrationYearWindow.h"

class TSyukei04 : public RegistrationYearWindow {
    Q_OBJECT
public:
    TSyukei04(TDM& dm, QWidget* parent = nullptr)
        : RegistrationYearWindow(dm, RegistrationYears::Measure::Count, QStringLiteral("年度別登録図書集計（冊数）"), parent)
    {
    }
};
