#include "catalogue/U_FBook_wk4.h"

#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/EnterFilter.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The items of 一括変更する項目 and the column each changes.
const char* const kItems[] = {"NDCの中分類", "保管場所", "購入財源", "受入先"};
const char* const kColumns[] = {"NDC_ID", "HKN_ID", "Zaigen_ID", "Ukeire_ID"};

// A new code as its column stores it: NDC classes are real numbers, the other
// codes whole numbers. Invalid when the text is neither ("nan" and "inf"
// read as doubles but are no codes).
QVariant codeValue(int item, const QString& text)
{
    bool ok = false;
    if (item == 0) {
        // "nan" and "inf" read as numbers but are no class: NaN would be
        // stored as empty, clearing the class of every matching book.
        const double d = text.toDouble(&ok);
        return ok && std::isfinite(d) ? QVariant(d) : QVariant();
    }
    const qlonglong n = text.toLongLong(&ok);
    return ok ? QVariant(n) : QVariant();
}

} // namespace

TFBook_wk4::TFBook_wk4(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("FBook_wk4"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("コードの一括変更"), this));
    top->addStretch();
    auto* run = new QPushButton(QStringLiteral("変換実行"), this);
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    for (QPushButton* b : {run, close}) {
        b->setAutoDefault(false);
        top->addWidget(b);
    }
    connect(run, &QPushButton::clicked, this, &TFBook_wk4::RunClick);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(top);

    auto* group = new QGroupBox(QStringLiteral("一括変更する項目"), this);
    auto* items = new QVBoxLayout(group);
    m_items = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(kItems[i]), group);
        m_items->addButton(r, i);
        items->addWidget(r);
    }
    layout->addWidget(group);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("変換前のコード"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("変換後のコード"), this), 0, 2);
    m_before = new QLineEdit(this);
    m_after = new QLineEdit(this);
    grid->addWidget(m_before, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("⇒"), this), 1, 1);
    grid->addWidget(m_after, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral(" 空白も有効です。"), this), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral(" 空白も有効です。"), this), 2, 2);
    layout->addLayout(grid);

    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("図書番号"), this));
    m_from = new QLineEdit(this);
    m_to = new QLineEdit(this);
    range->addWidget(m_from);
    range->addWidget(new QLabel(QStringLiteral("から"), this));
    range->addWidget(m_to);
    range->addWidget(new QLabel(QStringLiteral("まで"), this));
    layout->addLayout(range);
    for (QLineEdit* box : {m_before, m_after, m_from, m_to}) box->setAttribute(Qt::WA_InputMethodEnabled, false);
    EnterFilter::install(this);
}

void TFBook_wk4::RunClick()
{
    const int item = m_items->checkedId();
    if (item < 0) {
        Dialogs::showMessage(QStringLiteral("変換対象が選択されていません。"));
        return;
    }
    bool fromOk = false;
    bool toOk = false;
    const qlonglong from = m_from->text().trimmed().toLongLong(&fromOk);
    const qlonglong to = m_to->text().trimmed().toLongLong(&toOk);
    if (!fromOk || !toOk) {
        Dialogs::showMessage(QStringLiteral("図書番号が指定されていません。"));
        return;
    }
    const QString column = QLatin1String(kColumns[item]);
    const QString before = m_before->text().trimmed();
    const QString after = m_after->text().trimmed();
    // Both codes are checked before anything is counted or stored: a code
    // that is no number ("３" typed full-width) matches no book, and the
    // change would report success having changed nothing.
    const QVariant oldCode = before.isEmpty() ? QVariant() : codeValue(item, before);
    if (!before.isEmpty() && !oldCode.isValid()) {
        Dialogs::error(QStringLiteral("変換前のコードが数値ではありません。"));
        return;
    }
    const QVariant code = after.isEmpty() ? QVariant() : codeValue(item, after);
    if (!after.isEmpty() && !code.isValid()) {
        Dialogs::error(QStringLiteral("変換後のコードが数値ではありません。"));
        return;
    }
    QSqlDatabase db = m_dm.mainDb();
    try {
        // The books the change would reach: those without a code for a blank
        // before-code, else those with it.
        const QString match = before.isEmpty() ? QStringLiteral("%1 is null").arg(column)
                                                : QStringLiteral("%1 = ?").arg(column);
        QVariantList values;
        if (!before.isEmpty()) values << oldCode;
        values << from << to;
        const qlonglong count =
            Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Book WHERE %1 and Book_ID>=? and Book_ID<=?").arg(match),
                        values)
                .toLongLong();
        // Blank to blank changes nothing either.
        if (count == 0 || (before.isEmpty() && after.isEmpty())) {
            Dialogs::showMessage(QStringLiteral("変換対象のデータがありません。"));
            return;
        }
        if (!Dialogs::ask(QStringLiteral("コード変換を実行します。"), Dialogs::Icon::Warning)) return;
        const QString range = QStringLiteral(" and Book_ID>=? and Book_ID<=?");
        {
            WaitCursor wait;
            if (before.isEmpty())
                Sql::exec(db, QStringLiteral("UpDate Book Set %1=? where %1 is null").arg(column) + range, {code, from, to});
            else
                Sql::exec(db, QStringLiteral("UpDate Book Set %1=? where %1=?").arg(column) + range,
                          {code, oldCode, from, to});
        }
        if (m_dm.BOOK->Active()) m_dm.BOOK->Refresh();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
        return;
    }
    Dialogs::showMessage(QStringLiteral("変換が出来ました。"));
}
