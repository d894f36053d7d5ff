/*
 * Configures RankingWindow for the per-user loan ranking, with a sample user-number range inside
 * one class.
 */
#include "reports/U_Syukei02.h"

Tsyukei02::Tsyukei02(TDM& dm, QWidget* parent)
    : RankingWindow(dm,
                    {22, QStringLiteral("利用者貸出ランキング集計"), false, QStringLiteral("（利用者番号の例:1年1組8番から30番の場合)"),
                     QStringLiteral("10108    ～    10130")},
                    parent)
{
}
