/*
 * Builds the book window's tool page from top to bottom. It holds manual links that emit
 * manualRequested with a key, the colour-by-location tick, buttons that only emit requests for the
 * book window, the series-setting and colour windows it opens itself, and the data exchange.
 * Before opening a series-setting window, the page asks the book window, through the writer given
 * to setEditWriter, to write its unwritten edit, and opens nothing when that is refused.
 * setEditWriter also hands the writer to the exchange, so it has to be called after the
 * constructor has made the exchange.
 */
#include "catalogue/BookToolsPage.h"

#include "catalogue/BookExchange.h"
#include "catalogue/U_FBook_WK6.h"
#include "catalogue/U_FBook_WK7.h"
#include "catalogue/U_bookCl.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

BookToolsPage::BookToolsPage(TDM& dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    auto* col = new QVBoxLayout(this);
    auto* manuals = new QHBoxLayout;
    const std::pair<QString, QString> links[] = {{QStringLiteral("図書データの入出力について"), QStringLiteral("BookDataExchange")},
                                                 {QStringLiteral("書誌データの一括処理など"), QStringLiteral("BookDataBatch")}};
    for (const auto& [caption, key] : links) {
        auto* link = new QPushButton(caption, this);
        link->setAutoDefault(false);
        // The key is copied into the capture, because a structured binding cannot be captured by a
        // lambda before C++20.
        connect(link, &QPushButton::clicked, this, [this, key = key] { emit manualRequested(key); });
        manuals->addWidget(link);
    }
    manuals->addStretch();
    col->addLayout(manuals);
    m_colourByLocation = new QCheckBox(QStringLiteral("保管場所を色コードにする"), this);
    col->addWidget(m_colourByLocation);
    auto* marc = new QPushButton(QStringLiteral("MARCデータの読込み"), this);
    marc->setAutoDefault(false);
    connect(marc, &QPushButton::clicked, this, &BookToolsPage::marcLoadRequested);
    col->addWidget(marc);
    col->addWidget(new QLabel(QStringLiteral("必ずバックアップを行ってから実行してください。"), this));
    const std::pair<const char*, void (BookToolsPage::*)()> batches[] = {
        {"データの一括削除", &BookToolsPage::deleteRangeRequested}, {"コードの一括変換", &BookToolsPage::codeChangeRequested}};
    for (const auto& [caption, request] : batches) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, request);
        col->addWidget(b);
    }
    // The batch windows below belong to the book window, as their parent.
    for (const QString& mode : {QStringLiteral("haiki"), QStringLiteral("kintai")}) {
        // One window class serves both buttons; the mode string passed to setMode tells them
        // apart.
        auto* b = new QPushButton(mode == QLatin1String("haiki") ? QStringLiteral("廃棄図書の連続設定")
                                                                : QStringLiteral("禁帯図書の連続設定"), this);
        // They change books by number and read BOOK again when they close.
        connect(b, &QPushButton::clicked, this, [this, mode] {
            // With no writer set, editWritten returns true and the window opens anyway.
            if (!editWritten()) return;
            TFBook_WK6 w(m_dm, window());
            w.setMode(mode);
            Dialogs::exec(&w);
        });
        col->addWidget(b);
    }
    auto* places = new QPushButton(QStringLiteral("保管場所の連続設定"), this);
    connect(places, &QPushButton::clicked, this, [this] {
        if (!editWritten()) return;
        TFBook_WK7 w(m_dm, window());
        Dialogs::exec(&w);
    });
    col->addWidget(places);
    m_exchange = new BookExchange(m_dm, this);
    col->addWidget(m_exchange);
    auto* bulkColour = new QPushButton(QStringLiteral("一括変更"), this);
    bulkColour->setAutoDefault(false);
    // This window opens without asking for the registration page's edit to be written.
    connect(bulkColour, &QPushButton::clicked, this, [this] {
        TbookCl w(m_dm, window());
        Dialogs::exec(&w);
    });
    col->addWidget(bulkColour);
    col->addStretch();
}

void BookToolsPage::setEditWriter(const std::function<bool()>& writer)
{
    // The exchange gets the same writer, so it asks the book window in the same way before it
    // changes books.
    m_writeEdit = writer;
    m_exchange->setEditWriter(writer);
}
