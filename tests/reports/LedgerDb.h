/*
 * A test fixture that builds a real main database for each test, with the clock fixed at
 * 2024-06-15 10:30, the school name stored in head, and the NDC, HKN, ZAIGEN and UKEIRE masters
 * reduced to a few known rows. Tests insert books with addBooks. To capture a report preview, a
 * test calls expectPreview before the action that opens it. A scripted handler then copies the
 * preview's page count and page texts into a Shown object, which m_shown keeps alive. registValue
 * reads the inputs a window stored in the Regist table of hmDb. TearDown drops the database before
 * it resets the clock.
 */
#pragma once
// Real work and main databases with small masters and a handful of books,
// scripted dialogs, and the texts of every report preview a window opens.
#include "data/Regist.h"
#include "platform/Clock.h"
#include "platform/Sql.h"
#include "platform/report/Document.h"
#include "platform/report/ReportPreview.h"
#include "support/MainDbFolder.h"
#include "support/ScriptedDialogs.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// One Book row for addBooks. registered is written as given, so it may carry a time of day. Each
// QVariant field that is left empty is bound as NULL.
struct Book {
    qint64 id;
    const char* registered;            // tourokubi
    const char* title;
    // These bind NDC_ID, HKN_ID, ZAIGEN_ID and UKEIRE_ID. A code with no master row, or NULL,
    // gives a book that master ledgers cannot group.
    QVariant ndc, hkn, zaigen, ukeire;
    QVariant haikiF;
    // Left as nullptr, haiki_date is bound as NULL.
    const char* discarded = nullptr;   // haiki_date
};

// What a preview showed: every page's texts in layout order.
struct Shown {
    // Filled from doc.pageCount() by the handler that expectPreview registers.
    int pages = 0;
    // One list per page, as report::Document::texts returns it for that page.
    QList<QStringList> texts;
    // The first text of the first page. It is an empty QString when nothing was captured.
    QString title() const { return texts.isEmpty() ? QString() : texts.first().value(0); }
    QString all() const
    {
        // Joining with '|' lets one contains() check search every page. A match can also span two
        // neighbouring texts.
        QStringList t;
        for (const QStringList& p : texts) t << p;
        return t.join(u'|');
    }
    int count(const QString& text) const
    {
        // Counts texts that equal the whole argument, not substrings. For example, it counts the
        // heading cell "登録番号\n登録日" once per printed group.
        int n = 0;
        for (const QStringList& p : texts) n += int(p.count(text));
        return n;
    }
    // Book numbers in printed order: the first line of each row's first cell.
    QStringList bookIds() const
    {
        // A text counts as a book cell when it has exactly one newline, its first line parses to a
        // number above 0, and its second line contains '/'. For example, "5\n2024/04/02" gives
        // "5". The heading "登録番号\n登録日" fails the number test.
        QStringList ids;
        for (const QStringList& p : texts)
            for (const QString& t : p)
                if (t.contains(u'\n') && t.section(u'\n', 0, 0).toLongLong() > 0 && t.count(u'\n') == 1
                    && t.section(u'\n', 1).contains(u'/'))
                    ids << t.section(u'\n', 0, 0);
        return ids;
    }
};

// Each test gets a new database, so rows added in one test never reach another.
class LedgerDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Date inputs that default to today read 2024-06-15.
        Clock::setFixed(QDateTime(QDate(2024, 6, 15), QTime(10, 30)));
        m_db = std::make_unique<MainDbFolder>();
        // A borrowed pointer into m_db. It stays valid only until TearDown resets m_db.
        m_dm = m_db->dm.get();
        // The school name that reports print in their headers.
        m_dm->setHeadValue(QStringLiteral("meisyou"), QStringLiteral("みどり小学校"));
        // Clearing the masters first leaves exactly these codes: NDC 100, 400 and 900; HKN 1 and
        // 2; ZAIGEN 1 and 2; UKEIRE 1.
        Sql::runScript(m_db->db(), QStringLiteral(
            "DELETE FROM NDC; DELETE FROM HKN; DELETE FROM ZAIGEN; DELETE FROM UKEIRE;"
            "INSERT INTO NDC VALUES (100, '哲学'); INSERT INTO NDC VALUES (400, '自然科学');"
            "INSERT INTO NDC VALUES (900, '文学');"
            "INSERT INTO HKN (HKN_ID, HKN) VALUES (1, '図書室'); INSERT INTO HKN (HKN_ID, HKN) VALUES (2, '学級文庫');"
            "INSERT INTO ZAIGEN VALUES (1, '公費'); INSERT INTO ZAIGEN VALUES (2, '寄贈');"
            "INSERT INTO UKEIRE VALUES (1, '書店');"));
    }
    void TearDown() override
    {
        // The database is dropped while the fixed clock is still set. Then the clock is reset.
        m_db.reset();
        Clock::setFixed({});
    }

    void addBooks(const QList<Book>& books)
    {
        // All rows go in under one transaction, which is committed only after the last insert.
        Sql::Transaction tx(m_db->db());
        // Every book gets kakaku 1200 and the author "著者" followed by its number. For example,
        // book 12 gets 著者12.
        for (const Book& b : books)
            Sql::exec(m_db->db(),
                      QStringLiteral("INSERT INTO Book (BOOK_ID, tourokubi, syomei1, NDC_ID, HKN_ID, ZAIGEN_ID, UKEIRE_ID, "
                                     "haikiF, haiki_date, kakaku, cyosya1) VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
                      {b.id, QString::fromUtf8(b.registered), QString::fromUtf8(b.title), b.ndc, b.hkn, b.zaigen, b.ukeire,
                       b.haikiF, b.discarded ? QVariant(QString::fromUtf8(b.discarded)) : QVariant(), 1200,
                       QStringLiteral("著者%1").arg(b.id)});
        tx.commit();
    }

    // Captures the next preview instead of showing it.
    Shown* expectPreview()
    {
        // Shared ownership through m_shown keeps the capture alive after the handler runs. This
        // keeps the returned raw pointer valid until the fixture ends.
        auto shown = std::make_shared<Shown>();
        m_shown.push_back(shown);
        // Handles the next dialog exec. That dialog must be a ReportPreview, and the handler
        // returns 0 as its exec result.
        m_dialogs.onExec([shown](QDialog* d) {
            auto* preview = qobject_cast<report::ReportPreview*>(d);
            EXPECT_TRUE(preview);
            // A dialog that is not a preview fails the expectation above and leaves the capture
            // empty.
            if (!preview) return 0;
            const report::Document& doc = preview->document();
            shown->pages = doc.pageCount();
            for (int i = 0; i < doc.pageCount(); ++i) shown->texts << doc.texts(i);
            return 0;
        });
        // The object is filled only once the window's action runs the preview. A test must call
        // this before that action.
        return shown.get();
    }

    QVariant registValue(int id, const QString& column)
    {
        // Reads from hmDb, not from the main database. The column name is spliced into the SQL
        // text, and only the id is bound.
        return Sql::scalar(m_dm->hmDb(), QStringLiteral("SELECT %1 FROM Regist WHERE ID=?").arg(column), {id});
    }

    std::unique_ptr<MainDbFolder> m_db;
    TDM* m_dm = nullptr;
    // Scripted answers for dialogs. Tests query it for failures, shown texts and handlers still
    // pending.
    ScriptedDialogs m_dialogs;
    std::vector<std::shared_ptr<Shown>> m_shown;
};
