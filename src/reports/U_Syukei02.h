/*
 * Declares the per-user loan-ranking window, which adds only a constructor.
 */
#pragma once
#include "reports/RankingWindow.h"

class Tsyukei02 : public RankingWindow {
    Q_OBJECT
public:
    Tsyukei02(TDM& dm, QWidget* parent = nullptr);
};
