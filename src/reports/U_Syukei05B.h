#pragma once
// The price totals of the funding-source tabulation.
#include "reports/U_Syukei05.h"

class TSyukei05B : public TSyukei05 {
    Q_OBJECT
public:
    TSyukei05B(TDM& dm, QWidget* parent = nullptr) : TSyukei05(dm, true, parent) {}
};
