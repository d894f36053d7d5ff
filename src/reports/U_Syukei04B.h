/*
 * Configures the shared registration-year window to sum book prices instead, under this window's
 * own title.
 */
#pragma once
#include "reports/RegistrationYearWindow.h"

class TSyukei04B : public RegistrationYearWindow {
    Q_OBJECT
public:
    TSyukei04B(TDM& dm, QWidget* parent = nullptr)
        : RegistrationYearWindow(dm, RegistrationYears::Measure::Price, QStringLiteral("年度別登録図書集計（金額）"), parent)
    {
    }
};
