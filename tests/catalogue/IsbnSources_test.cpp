// The book window's ISBN look-up in two sources, stopped by the librarian
// while the first service trickles its answer.
#include "catalogue/IsbnSources.h"

#include "catalogue/BookPanel.h"
#include "catalogue/U_FBOOK.h"
#include "BookWindowFixture.h"
#include "data/LookupFixture.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

const QString kShop = QStringLiteral("/services/api/BooksBook/Search/20170404");
const QString kNdl = QStringLiteral("/api/opensearch");

class TwoSourcesTest : public booktest::BookWindowTest {
protected:
    void SetUp() override
    {
        BookWindowTest::SetUp();
        Sql::runScript(db(), QStringLiteral("DELETE FROM Book;"
                                            "INSERT INTO Book (BOOK_ID, syomei2, HKN_ID, ZAIGEN_ID, UKEIRE_ID, ISBN) "
                                            "VALUES (1, '一', 1, 1, 1, '');"));
        showWindow();
        dialogs.clearShown();
    }
};

// "中止" during the first of two sources was followed by both services'
// failure messages, and the second service was asked all the same. A stop
// ends the look-up without a word, the second source unasked and the new
// book as it was.
TEST_F(TwoSourcesTest, AStopDuringTheFirstSourceEndsTheLookUpSilently)
{
    FixtureHttpServer::Reply slow{200, "application/xml", "<", {}};
    slow.dripMs = 50;
    slow.endless = true;
    const struct {
        int source;
        QString slowPath;
    } cases[] = {{2, kNdl}, {3, kShop}};
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible()) progress->cancel();
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        serve(kNdl, QStringLiteral("ndl_isbn_hit.xml"));
        serve(QStringLiteral("/api/oaipmh"), QStringLiteral("ndl_record.xml"));
        serve(kShop, QStringLiteral("rakuten_hit.json"), "application/json");
        server.serve(c.slowPath, slow);
        server.clearRequests();
        dialogs.clearShown();
        window->B2Click();
        window->source(c.source)->click();
        box("ISBN")->setText(QStringLiteral("9784101010014"));
        press.start(20);
        QTest::keyClick(box("ISBN"), Qt::Key_Return);
        press.stop();
        QStringList paths;
        for (const auto& r : server.requests()) paths << r.path;
        EXPECT_EQ(paths, QStringList{c.slowPath});
        EXPECT_EQ(dialogs.texts(), QStringList());
        EXPECT_EQ(box("syomei2")->text(), QString());
        window->B6Click();
        EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT count(*) FROM Book WHERE syomei2 LIKE 'こころ%'")).toInt(), 0);
    }
}

} // namespace
