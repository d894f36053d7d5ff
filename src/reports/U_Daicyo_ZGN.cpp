/*
 * Configures the shared ledger window for the funding-source ledger, grouped by Zaigen code and
 * reloaded on activation. It also reroutes Enter in the from-code edit straight to the to-code
 * list instead of through the from-code list.
 */
#include "reports/U_Daicyo_ZGN.h"

#include "platform/Clock.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

TDaicyo_ZGN::TDaicyo_ZGN(TDM& dm, QWidget* parent) : LedgerWindow(dm, ledgerSettings(), parent)
{
    // With this filter in place, the edit's Return and Enter keys reach eventFilter before the
    // edit itself acts on them.
    codeFrom()->installEventFilter(this);
}

bool TDaicyo_ZGN::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == codeFrom() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The edit sends the focus to the to-code edit and the window's
            // Enter handling moves it on once more: it lands on the to-code list.
            codeToList()->setFocus(Qt::TabFocusReason);
            // Returning true swallows the key, so no further Enter handling moves the focus past
            // the list.
            return true;
        }
    }
    // Every other key and every other watched object goes through the base window's filtering.
    return LedgerWindow::eventFilter(watched, event);
}

LedgerWindow::Settings TDaicyo_ZGN::ledgerSettings()
{
    Settings s;
    s.registId = 36;
    s.caption = QStringLiteral("財源別台帳の印刷");
    s.master = Ledger::Master::Zaigen;
    s.reloadOnActivate = true;
    s.memberCondition = QStringLiteral("Zaigen.Zaigen_ID>=:PM3 and Zaigen.Zaigen_ID<=:PM4");
    s.discardedBeforeMember = true;
    s.orderBookNumbers = QStringLiteral(" Order By zaigen.zaigen_ID, Book.Book_ID");
    s.orderPeriod = QStringLiteral(" Order By zaigen.zaigen_ID, tourokubi");
    s.titleBookNumbers = QStringLiteral("財源別の図書台帳（登録番号指定）");
    s.titlePeriod = QStringLiteral("財源別の図書台帳（登録期間指定）");
    s.defaults = {{QStringLiteral("D1"), Clock::today()}, {QStringLiteral("D2"), Clock::today()}};
    return s;
}
