/*
 * Sets up the browsing search window on NdlSearchWindow and adds an Excel export button and a
 * close button. When Forms::opens accepts a show event, FormActivate focuses the title box. If the
 * hit table wk already exists in the hm database, it also empties that table and reopens the list,
 * so hits from an earlier session are not shown.
 */
#include "catalogue/U_NDL_Search.h"

#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Mylib.h"
#include "platform/Sql.h"

#include <QLineEdit>
#include <QPushButton>

TNDL_Search::TNDL_Search(TDM& dm, QWidget* parent)
    : NdlSearchWindow(dm, QStringLiteral("最大抽出件数200件まで"),
                      {QStringLiteral("syomei:書名"), QStringLiteral("cyosya:著者名"), QStringLiteral("publisher:出版社")},
                      parent)
{
    connect(addButton(QStringLiteral("Excel出力")), &QPushButton::clicked, this, &TNDL_Search::ExcelClick);
    connect(addButton(QStringLiteral("閉じる(&C)")), &QPushButton::clicked, this, &QDialog::reject);
}

void TNDL_Search::showEvent(QShowEvent* event)
{
    NdlSearchWindow::showEvent(event);
    if (Forms::opens(event)) FormActivate();
}

void TNDL_Search::FormActivate()
{
    titleEdit()->setFocus();
    try {
        // No hit list before the first search: the grid stays empty.
        if (!Sql::tableExists(dm().hmDb(), QStringLiteral("wk"))) return;
        Sql::exec(dm().hmDb(), QStringLiteral("Delete From wk"));
        openList();
    } catch (const Sql::Error& e) {
        // An SQL failure is reported and the window stays open with whatever the list held.
        Dialogs::error(e.message());
    }
}

void TNDL_Search::ExcelClick() { GridToExcel(grid()); }
