/*
 * Sets the spine-label colour column yobi1_ID of every book in one statement, based on a choice
 * between two radio buttons. The command bar's run button calls Button1Click, which requires a
 * choice and a confirmation. It then runs the update inside a transaction on the main database and
 * accepts the dialog only when that succeeds.
 */
#include "catalogue/U_bookCl.h"

#include "catalogue/LabelSheet.h"
#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Sql.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TbookCl::TbookCl(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("請求ラベルの色"));
    auto* col = new QVBoxLayout(this);
    col->addLayout(LabelSheet::commandBar(this, new QLabel(QStringLiteral("請求ラベルの色一括設定"), this),
                                          QStringLiteral("実　　行"), [this] { Button1Click(); }));

    auto* note = new QLabel(QStringLiteral("請求(背)ラベルの色を一括して変更します.\n　【注意】\n"
                                           "　現在の色コードは下記を選択して実行すると変わります。"),
                            this);
    note->setStyleSheet(QStringLiteral("background-color: yellow;"));
    col->addWidget(note);
    auto* box = new QGroupBox(QStringLiteral("選択"), this);
    auto* boxCol = new QVBoxLayout(box);
    m_choice = new QButtonGroup(this);
    Forms::addRadios(m_choice, box, boxCol,
                     {QStringLiteral("NDCの大分類コード(0～9)"), QStringLiteral("保管場所コード(0～15)")});
    col->addWidget(box);
}

void TbookCl::Button1Click()
{
    const int chosen = m_choice->checkedId();
    if (chosen < 0) {
        Dialogs::showMessage(QStringLiteral("選択されていません。"));
        return;
    }
    if (!Dialogs::ask(QStringLiteral("実行してもよいですか。"), Dialogs::Icon::Warning)) return;
    // The NDC main class is the class divided by 100 and truncated, so 913.6 gives 9. With the
    // location choice, books whose HKN_ID is above 15 keep their colour, since colour codes run
    // from 0 to 15.
    const QString sql = chosen == Ndc ? QStringLiteral("UPDATE book SET yobi1_ID=CAST(NDC_ID / 100 AS INTEGER)")
                                      : QStringLiteral("UPDATE book SET yobi1_ID=HKN_ID WHERE HKN_ID<=15");
    try {
        Sql::Transaction tx(m_dm.mainDb());
        Sql::exec(m_dm.mainDb(), sql);
        tx.commit();
    } catch (const Sql::Error&) {
        // Every SQL failure gets this one message, and the dialog stays open for another try.
        Dialogs::showMessage(
            QStringLiteral("正常に処理できませんでした。ネットワークで使用している場合は単独で実行してください。"));
        return;
    }
    accept();
}
