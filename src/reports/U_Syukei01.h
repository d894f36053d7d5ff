/*
 * Declares the loan-ranking window, which adds only a constructor.
 */
#pragma once
#include "reports/RankingWindow.h"

class Tsyukei01 : public RankingWindow {
    Q_OBJECT
public:
    Tsyukei01(TDM& dm, QWidget* parent = nullptr);
};
