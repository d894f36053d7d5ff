/*
 * Builds the first year-change dialog: instructions, a five-character user-number range and a run
 * button. Once the user confirms, the button hands the two texts to YearChange::deleteLeavers
 * under a busy indicator. The dialog keeps no state of its own besides the two edits, and every
 * run reads their current text.
 */
#include "circulation/U_koushin.h"

#include "circulation/YearChange.h"
#include "data/U_DM.h"
#include "platform/BusyProgress.h"
#include "platform/Dialogs.h"
#include "platform/EnterFilter.h"
#include "platform/Sql.h"
#include "circulation/FormParts.h"
#include "platform/Forms.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using FormParts::heading;

} // namespace

Tkoushin::Tkoushin(TDM& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_from(new QLineEdit(this)), m_to(new QLineEdit(this)),
      m_run(new QPushButton(QStringLiteral("実　　　行"), this))
{
    setWindowTitle(QStringLiteral("新年度更新処理(1)"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading(QStringLiteral("卒業生の削除"), this), 0, Qt::AlignHCenter);
    const QString lines[] = {
        QStringLiteral("【この処理の目的】"), QStringLiteral("卒業生を削除します。"), QStringLiteral("【手順】"),
        QStringLiteral("①　卒業生の利用者番号を入力して範囲指定してください。"),
        QStringLiteral("②　実行ボタンをクリックすると実行されます。"),
        QStringLiteral("（例  : 3年1組1番から3年10組までを指定する場合　30101　～　31099"),
        QStringLiteral("この処理を実行すると未返却図書のある利用者を除いて、利用者名及び貸出簿の関係するデータが削除されます。"),
        QStringLiteral("注意）　固定番号ではなく、利用者番号を入れます。"),
        QStringLiteral("必ずデータのバックアップをしてから実行してください。")};
    for (const QString& line : lines) layout->addWidget(new QLabel(line, this));

    auto* range = new QGridLayout;
    // The range is compared as text, so a shorter number such as 9 sorts after 30101, not before
    // it.
    m_from->setMaxLength(5);
    m_to->setMaxLength(5);
    Forms::addRange(range, 0, this, QStringLiteral("開始番号"), QStringLiteral("終了番号"), m_from, m_to);
    layout->addLayout(range);

    auto* buttons = new QHBoxLayout;
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    buttons->addStretch();
    buttons->addWidget(m_run);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_run, &QPushButton::clicked, this, &Tkoushin::Button1Click);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Not auto-default, so pressing Enter in a range edit never starts the deletion by itself.
    m_run->setAutoDefault(false);
    EnterFilter::install(this);
}

void Tkoushin::Button1Click()
{
    // Nothing runs unless the warning question is answered yes.
    if (!Dialogs::ask(QStringLiteral("実行しますか。"), Dialogs::Icon::Warning)) return;
    try {
        // The busy indicator lives only in the try block, so stack unwinding ends it before the
        // error box of a failed deletion appears.
        BusyProgress busy(m_dm.mainDb(), QStringLiteral("削除しています…"));
        // The texts go in exactly as typed, without trimming or checking.
        YearChange::deleteLeavers(m_dm.mainDb(), m_from->text(), m_to->text());
    } catch (const Sql::Error& e) {
        // Nothing was deleted: the three deletions share one transaction.
        Dialogs::error(e.message());
    }
}
