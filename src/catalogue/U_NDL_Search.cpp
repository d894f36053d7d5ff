#include "catalogue/U_NDL_Search.h"

#include "data/U_DM.h"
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
    FormActivate();
}

void TNDL_Search::FormActivate()
{
    try {
        if (Sql::tableExists(dm().hmDb(), QStringLiteral("wk"))) Sql::exec(dm().hmDb(), QStringLiteral("Delete From wk"));
        titleEdit()->setFocus();
        openList();
    } catch (const Sql::Error&) {
        // No hit list before the first search: the grid stays empty.
    }
}

void TNDL_Search::ExcelClick() { GridToExcel(grid()); }
