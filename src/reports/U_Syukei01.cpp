/*
 * Configures RankingWindow for the loan ranking, with a sample user-number range covering one
 * class.
 */
#include "reports/U_Syukei01.h"

Tsyukei01::Tsyukei01(TDM& dm, QWidget* parent)
    : RankingWindow(dm,
                    {21, QStringLiteral("貸出ランキング集計"), true, QStringLiteral("（利用者番号の例:  1年1組のみ場合)"),
                     QStringLiteral("10101    ～    10199")},
                    parent)
{
}
