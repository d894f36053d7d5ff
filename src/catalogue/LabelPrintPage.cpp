/*
 * Builds the label-printing page. Three rows each pair a button with a note, and each button opens
 * a label window modally. Two further buttons only emit manualRequested with a fixed key; opening
 * the manual is left to whoever connects the signal.
 */
#include "catalogue/LabelPrintPage.h"

#include "catalogue/U_FBOOK_WK1.h"
#include "catalogue/U_FBOOK_WK2.h"
#include "catalogue/U_FBOOK_WK3.h"
#include "platform/Dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
template <typename Window>
void showWindow(TDM& dm, QWidget* parent)
{
    // The window lives on the stack and is destroyed as soon as the modal run returns.
    Window window(dm, parent);
    Dialogs::exec(&window);
}
} // namespace

LabelPrintPage::LabelPrintPage(TDM& dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    auto* col = new QVBoxLayout(this);
    // addButton returns the button; its parent widget is the row holding the button and its note,
    // and that row goes into the column.
    col->addWidget(addButton(QStringLiteral("バーコード連番印刷"),
                             QStringLiteral("通常は、\n先にﾊﾞｰｺｰﾄﾞラベルを印刷して図書に添付してから図書登録をしてください。"),
                             &LabelPrintPage::SerialClick)
                       ->parentWidget());
    col->addWidget(addButton(QStringLiteral("書名付ﾊﾞｰｺｰﾄﾞ印刷"),
                             QStringLiteral("外部データ(Excelなど)を読み込んで図書登録をおこなった場合、\n"
                                            "図書にラベルを添付する時に便利です。"),
                             &LabelPrintPage::TitledClick)
                       ->parentWidget());
    col->addWidget(addButton(QStringLiteral("背表紙ラベル印刷"), QStringLiteral("書籍の背表紙に添付するラベルです。"),
                             &LabelPrintPage::SpineClick)
                       ->parentWidget());
    const std::pair<QString, QString> links[] = {{QStringLiteral("ラベルシールの参考品番"), QStringLiteral("LabelSheets")},
                                                 {QStringLiteral("バーコードラベルの印刷について"), QStringLiteral("LabelPrinting")}};
    for (const auto& [caption, key] : links) {
        auto* link = new QPushButton(caption, this);
        link->setAutoDefault(false);
        // The key is captured by value, so each button emits its own key.
        connect(link, &QPushButton::clicked, this, [this, key] { emit manualRequested(key); });
        col->addWidget(link);
    }
    // The stretch keeps the rows packed at the top.
    col->addStretch();
}

QPushButton* LabelPrintPage::addButton(const QString& caption, const QString& note, void (LabelPrintPage::*handler)())
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    auto* button = new QPushButton(caption, row);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, handler);
    layout->addWidget(button);
    // The note takes the spare width of the row.
    layout->addWidget(new QLabel(note, row), 1);
    return button;
}

void LabelPrintPage::SerialClick() { showWindow<TFBOOK_WK1>(m_dm, this); }
void LabelPrintPage::TitledClick() { showWindow<TFBOOK_WK2>(m_dm, this); }
void LabelPrintPage::SpineClick() { showWindow<TFBOOK_WK3>(m_dm, this); }
