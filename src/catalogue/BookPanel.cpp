/*
 * Builds the registration page's field panel as a two-column grid of controls, each bound through
 * one DataBinder to a column of the given book dataset. addBox creates and registers each line
 * edit and binds it. The maps m_boxes, m_checks and m_lists let the page reach each control by
 * column name. m_order fixes the sequence that nextAfter walks for Enter, which differs from the
 * on-screen layout. fillList loads the code lists from master tables. paintFocus and
 * setNumberEditable recolour boxes through their style sheets.
 */
#include "catalogue/BookPanel.h"

#include "platform/Controls.h"
#include "platform/DataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
// Focus backgrounds: this one for most boxes, the next for the four boxes named in paintFocus, and
// the grey for the locked number box.
const QString kYellow = QStringLiteral("#FFFF00");
const QString kPaleYellow = QStringLiteral("#FFFFB0");
const QString kGrey = QStringLiteral("#C0C0C0");

QLabel* caption(const QString& text, QWidget* parent) { return new QLabel(text, parent); }
} // namespace

// The binder is parented to the panel, so the panel owns it. build runs here, so every map and the
// Enter order are filled before any accessor is called.
BookPanel::BookPanel(TDataSet& book, QWidget* parent) : QWidget(parent), m_binder(new DataBinder(book, this))
{
    build();
}

// The object name is set to the column name, which paintFocus matches against. A maxLength of 0 or
// less keeps Qt's default limit.
QLineEdit* BookPanel::addBox(const QString& column, int maxLength, DataBinder::Kind kind)
{
    auto* box = new QLineEdit(this);
    box->setObjectName(column);
    if (maxLength > 0) box->setMaxLength(maxLength);
    m_boxes.insert(column, box);
    m_binder->bind(box, column, kind);
    return box;
}

void BookPanel::build()
{
    using K = DataBinder::Kind;
    // Columns 0–2 hold the left caption, control and note; columns 3–5 hold the right caption,
    // control and extra widget. Row 0 holds the heading across four columns.
    auto* grid = new QGridLayout(this);
    grid->addWidget(caption(QStringLiteral("図書番号・受入日・署名は最少入力項目"), this), 0, 0, 1, 4);
    int row = 1;
    // Captures row by reference and advances it, so each call takes the next left-hand row. The
    // binder gets the same text as the visible label.
    const auto line = [&](const QString& text, QWidget* w, const QString& note = {}) {
        m_binder->setCaption(w, text);
        grid->addWidget(caption(text, this), row, 0);
        grid->addWidget(w, row, 1);
        if (!note.isEmpty()) grid->addWidget(caption(note, this), row, 2);
        ++row;
    };
    QLineEdit* number = addBox(QStringLiteral("BOOK_ID"), 13, K::Integer);
    number->setToolTip(QStringLiteral("”修正”モードでは変更できません。"));
    line(QStringLiteral("図書番号"), number);
    line(QStringLiteral("ISBN"), addBox(QStringLiteral("ISBN"), 13));
    line(QStringLiteral("受入日"), addBox(QStringLiteral("tourokubi"), 13, K::Date), QStringLiteral("例）2000/01/01"));
    line(QStringLiteral("シリーズ名"), addBox(QStringLiteral("syomei1"), 60), QStringLiteral("60文字"));
    line(QStringLiteral("書　名"), addBox(QStringLiteral("syomei2"), 60), QStringLiteral("60文字"));
    line(QStringLiteral("副書名"), addBox(QStringLiteral("syomei3"), 60), QStringLiteral("60文字"));
    line(QStringLiteral("検索カナ"), addBox(QStringLiteral("key1"), 30));
    // Binds four author boxes, cyosya1 to cyosya4. The caption digit is the full-width character
    // u'０' + i, so i = 2 gives '２'.
    for (int i = 1; i <= 4; ++i)
        line(QStringLiteral("著作者%1").arg(QChar(u'０' + i)), addBox(QStringLiteral("cyosya%1").arg(i), 30),
             QStringLiteral("30文字"));
    line(QStringLiteral("検索カナ"), addBox(QStringLiteral("key2"), 30));
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("kenmei1"));
    m_binder->bind(m_memo, QStringLiteral("kenmei1"));
    line(QStringLiteral("内容紹介"), m_memo);

    // Right column: codes with their lists, publication data, flags.
    int right = 1;
    const auto rline = [&](const QString& text, QWidget* w, QWidget* extra = nullptr) {
        m_binder->setCaption(w, text);
        grid->addWidget(caption(text, this), right, 3);
        grid->addWidget(w, right, 4);
        if (extra) grid->addWidget(extra, right, 5);
        ++right;
    };
    // Each code column gets a line edit and a combo box, both bound to the same column, and the
    // combo sits in column 5. NDC_ID is bound as a Number and the other codes as Integer. The NDC
    // code box (biko) is inserted right after the NDC row.
    for (const auto& [text, column] : {std::pair{"NDCの中分類", "NDC_ID"}, {"保管場所", "HKN_ID"},
                                       {"購入財源", "ZAIGEN_ID"}, {"受入先", "UKEIRE_ID"}}) {
        const QString col = QString::fromLatin1(column);
        QLineEdit* code = addBox(col, 0, col == QLatin1String("NDC_ID") ? K::Number : K::Integer);
        auto* list = new QComboBox(this);
        list->setObjectName(col + QStringLiteral("_list"));
        m_lists.insert(col, list);
        m_binder->bind(list, col);
        rline(QString::fromUtf8(text), code, list);
        if (col == QLatin1String("NDC_ID")) rline(QStringLiteral("NDCコード"), addBox(QStringLiteral("biko"), 10));
    }
    rline(QStringLiteral("出版社"), addBox(QStringLiteral("syuppansya"), 30));
    rline(QStringLiteral("出版年"), addBox(QStringLiteral("syuppannen"), 14));
    rline(QStringLiteral("大きさ"), addBox(QStringLiteral("ookisa"), 15), caption(QStringLiteral("cm"), this));
    rline(QStringLiteral("ページ数"), addBox(QStringLiteral("pageSuu"), 10));
    rline(QStringLiteral("価格"), addBox(QStringLiteral("kakaku"), 0, K::Number), caption(QStringLiteral("円"), this));
    QLineEdit* call = addBox(QStringLiteral("seikyu"), 14);
    call->setToolTip(QStringLiteral("図書の背表紙にはるラベルです。"));
    rline(QStringLiteral("請求記号"), call, caption(QStringLiteral("AAA-BBB-CCC 14文字"), this));
    m_swatch = new QFrame(this);
    m_swatch->setObjectName(QStringLiteral("swatch"));
    m_swatch->setFixedSize(24, 16);
    m_swatch->setFrameShape(QFrame::Box);
    m_swatch->setAutoFillBackground(true);
    rline(QStringLiteral("色コード"), addBox(QStringLiteral("yobi1_ID"), 0, K::Integer), m_swatch);
    m_colourNote = caption(QStringLiteral("保管場所コードが\n請求ラベルの色コードになります。"), this);
    // The note takes a row of its own in the control column and has no caption, so rline is
    // bypassed and right is advanced by hand.
    grid->addWidget(m_colourNote, right++, 4);
    // The check boxes are placed directly, not through rline, so they get their binder captions
    // further down.
    for (const auto& [text, column] : {std::pair{"禁帯フラグ", "kintaiF"}, {"廃棄フラグ", "haikiF"}}) {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        box->setObjectName(QString::fromLatin1(column));
        m_checks.insert(QString::fromLatin1(column), box);
        m_binder->bind(box, QString::fromLatin1(column));
        grid->addWidget(box, right++, 4);
    }
    rline(QStringLiteral("廃棄年月日"), addBox(QStringLiteral("haiki_date"), 0, K::Date));
    // Supplies the binder captions the check boxes missed by skipping rline.
    for (const auto& [column, text] : {std::pair{"kintaiF", "禁帯フラグ"}, {"haikiF", "廃棄フラグ"}})
        m_binder->setCaption(m_checks.value(QString::fromLatin1(column)), QString::fromUtf8(text));

    const auto b = [this](const char* c) -> QWidget* { return m_boxes.value(QString::fromLatin1(c)); };
    // Enter order differs from the layout. The not-for-loan flag comes first. The four code lists,
    // biko, the discard date and the colour code come after the memo and the discard flag.
    m_order = {m_checks.value(QStringLiteral("kintaiF")), b("BOOK_ID"), b("ISBN"), b("tourokubi"), b("syomei1"),
               b("syomei2"), b("syomei3"), b("key1"), b("cyosya1"), b("cyosya2"), b("cyosya3"), b("cyosya4"),
               b("key2"), b("NDC_ID"), b("HKN_ID"), b("ZAIGEN_ID"), b("UKEIRE_ID"), b("syuppansya"),
               b("syuppannen"), b("ookisa"), b("pageSuu"), b("kakaku"), b("seikyu"), m_memo,
               m_checks.value(QStringLiteral("haikiF")), m_lists.value(QStringLiteral("NDC_ID")),
               m_lists.value(QStringLiteral("HKN_ID")), m_lists.value(QStringLiteral("ZAIGEN_ID")),
               m_lists.value(QStringLiteral("UKEIRE_ID")), b("biko"), b("haiki_date"), b("yobi1_ID")};
    for (QWidget* w : m_order) setTabOrder(w, w);
    // Chains Tab through m_order, so Tab and Enter visit the controls in the same sequence.
    for (int i = 1; i < m_order.size(); ++i) setTabOrder(m_order[i - 1], m_order[i]);
}

QWidget* BookPanel::nextAfter(QWidget* w) const
{
    // The number box in 修正 mode and the colour code following the storage
    // location are passed over; after the last box Enter starts at the top.
    return Controls::nextEnabled(m_order, w, true);
}

// Does nothing for an unknown column. An inactive master leaves the list empty. Each item shows
// "code  name" and carries the code value as its data.
void BookPanel::fillList(const QString& column, TDataSet& master, const QString& codeField, const QString& nameField)
{
    QComboBox* list = m_lists.value(column);
    if (!list) return;
    list->clear();
    if (!master.Active()) return;
    for (master.First(); !master.Eof(); master.Next())
        list->addItem(master.text(codeField) + QStringLiteral("  ") + master.text(nameField), master.value(codeField));
    // Rewinds the master after the loop so its cursor is not left at Eof. The binder is refreshed
    // only after the items exist.
    master.First();
    m_binder->refresh();
}

void BookPanel::paintFocus(QWidget* w, bool focused)
{
    // Only text boxes are painted; check boxes and combo boxes keep their look.
    if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QPlainTextEdit*>(w)) return;
    // Returns early so the disabled number box keeps the grey set by setNumberEditable.
    if (w == m_boxes.value(QStringLiteral("BOOK_ID")) && !w->isEnabled()) return;
    static const QStringList pale{QStringLiteral("ookisa"), QStringLiteral("pageSuu"), QStringLiteral("kakaku"),
                                  QStringLiteral("seikyu")};
    // Matches on object name, which is the column name. For example, focusing "kakaku" gets the
    // pale colour and "ISBN" gets the stronger one. Losing focus clears the whole style sheet.
    const QString colour = pale.contains(w->objectName()) ? kPaleYellow : kYellow;
    w->setStyleSheet(focused ? QStringLiteral("background-color: %1;").arg(colour) : QString());
}

void BookPanel::setNumberEditable(bool editable)
{
    QLineEdit* number = m_boxes.value(QStringLiteral("BOOK_ID"));
    number->setEnabled(editable);
    // Re-enabling clears the style sheet, which also removes any focus colour the box had.
    number->setStyleSheet(editable ? QString() : QStringLiteral("background-color: %1;").arg(kGrey));
}
