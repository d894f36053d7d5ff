// Two workstations' desks, each a process of its own, lend and return the
// same six books to the same four pupils at once on one shared file, with
// busy timeouts of 0 and 20 ms. Whatever the interleaving, every lending and
// return a desk confirmed is stored exactly once, nothing stored went
// unconfirmed, the counts and flags agree with the register, no scan was
// joined to a number left in a field, and no message waited for the
// librarian while a desk held the file.
#include "DeskTestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QThread>

using namespace desktest;

namespace {

struct Played {
    QStringList lines;
    int exitCode = -1;
    QString errors;
};

class TwoDesks : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        for (int i = 1; i <= 4; ++i)
            addBorrower(QStringLiteral("10000%1").arg(i), QStringLiteral("1010%1").arg(i),
                        QStringLiteral("児童%1").arg(i));
        for (int id = 2001; id <= 2006; ++id) addBook(id, QStringLiteral("本%1").arg(id));
    }
};

// The messages a desk may show while another desk works on the same books.
bool expected(const QString& message)
{
    static const QStringList exact{
        QStringLiteral("現在、他の場所で貸出処理をしていますので、お待ちください。"),
        QStringLiteral("この本は現在、貸出中です。"),
        QStringLiteral("貸出数がオーバーしています。"),
        QStringLiteral("貸出処理が正常に出来なかったので、もう一度実行してください。"),
        QStringLiteral("返却処理が正常に出来ませんでした。もう一度実行してください。"),
        QStringLiteral("貸出中の図書ではありません。確認してみてください。"),
        QStringLiteral("返却は出来ましたが、他の場所でデータを使用中のため、表示できない項目があります。"),
        QStringLiteral("返却は出来ましたが、他の場所でデータを使用中のため、予約の確認が出来ませんでした。 / "
                       "予約の画面で、この本の予約を確かめてください。"),
    };
    return exact.contains(message) ||
           message.startsWith(QStringLiteral("次の図書は他の場所で貸出されましたので、リストから外しました。"));
}

TEST_F(TwoDesks, LendAndReturnTheSameBooksAtOnceAndSayWhatWasStored)
{
    Workstation second(dataFolder());
    const QString folders[] = {ws->programFolder(), second.programFolder()};
    const char* busy[] = {"0", "20"};
    const char* seeds[] = {"11", "29"};
    QProcess desks[2];
    const QString rounds = QStringLiteral("80");
    for (int i = 0; i < 2; ++i) {
        // To a file: a full pipe would stop the desk until the parent reads.
        desks[i].setStandardOutputFile(folders[i] + QStringLiteral("/desk-said.txt"));
        desks[i].setStandardErrorFile(folders[i] + QStringLiteral("/desk-errors.txt"));
        desks[i].start(QStringLiteral(QUIRA_DESK_CHILD),
                       {folders[i], QString::fromLatin1(busy[i]), QString::fromLatin1(seeds[i]), rounds});
        ASSERT_TRUE(desks[i].waitForStarted());
    }
    // Both desks open before either starts, so that their rounds overlap.
    QDeadlineTimer opening(60000);
    const auto ready = [&] {
        return QFile::exists(folders[0] + QStringLiteral("/desk-ready")) &&
               QFile::exists(folders[1] + QStringLiteral("/desk-ready"));
    };
    while (!ready() && !opening.hasExpired() && desks[0].state() == QProcess::Running &&
           desks[1].state() == QProcess::Running)
        QThread::msleep(5);
    EXPECT_TRUE(ready());
    for (const QString& folder : folders) QFile(folder + QStringLiteral("/desk-go")).open(QIODevice::WriteOnly);
    Played played[2];
    for (int i = 0; i < 2; ++i) {
        if (!desks[i].waitForFinished(200000)) desks[i].kill();   // never leaves a child behind
        desks[i].waitForFinished();
        played[i].exitCode = desks[i].exitStatus() == QProcess::NormalExit ? desks[i].exitCode() : -1;
        QFile said(folders[i] + QStringLiteral("/desk-said.txt"));
        EXPECT_TRUE(said.open(QIODevice::ReadOnly));
        played[i].lines = QString::fromUtf8(said.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QFile errors(folders[i] + QStringLiteral("/desk-errors.txt"));
        if (errors.open(QIODevice::ReadOnly)) played[i].errors = QString::fromUtf8(errors.readAll());
    }

    QMap<QString, int> lent, returned, returnedTo;   // by book, by book and user
    int unnamedReturns = 0;
    for (const Played& p : played) {
        EXPECT_EQ(p.exitCode, 0) << p.errors.toStdString();
        EXPECT_TRUE(p.lines.contains(QStringLiteral("DONE rounds=") + rounds)) << p.lines.join(u'\n').toStdString();
        for (const QString& line : p.lines) {
            const QStringList w = line.split(u' ');
            if (w[0] == u"LENT") {
                for (int k = 2; k < w.size(); ++k) {
                    ++lent[w[k]];
                    ++lent[w[k] + u'/' + w[1]];
                }
            } else if (w[0] == u"RETURNED") {
                ++returned[w[1]];
                if (w[2] == u"-") ++unnamedReturns;
                else ++returnedTo[w[1] + u'/' + w[2]];
            } else if (w[0] == u"MESSAGE") {
                EXPECT_TRUE(expected(line.mid(8))) << line.toStdString();
            } else {
                EXPECT_TRUE(w[0] == u"DONE") << line.toStdString();   // APPENDED or HELD
            }
        }
    }

    int loans = 0, returns = 0;
    for (int id = 2001; id <= 2006; ++id) {
        const QString book = QString::number(id);
        SCOPED_TRACE(id);
        // Every confirmed lending stored once, nothing stored unconfirmed.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=?"), {id}), lent.value(book));
        for (int u = 1; u <= 4; ++u) {
            const QString user = QStringLiteral("1010%1").arg(u);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=? AND seitoNo=?"), {id, user}),
                      lent.value(book + u'/' + user))
                << user.toStdString();
            // A return names the borrower whose loan it closed.
            EXPECT_LE(returnedTo.value(book + u'/' + user),
                      count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=? AND seitoNo=? AND "
                                           "kashiFlg=''"),
                            {id, user}))
                << user.toStdString();
        }
        // Every confirmed return closed one loan; none closed unconfirmed.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=? AND kashiFlg=''"), {id}),
                  returned.value(book));
        const int open = count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=? AND kashiFlg='1'"), {id});
        EXPECT_LE(open, 1);
        EXPECT_EQ(count(QStringLiteral("SELECT kashidashiF FROM Book WHERE BOOK_ID=?"), {id}), open);
        loans += lent.value(book);
        returns += returned.value(book);
    }
    for (int u = 1; u <= 4; ++u)
        EXPECT_EQ(count(QStringLiteral("SELECT mihenkyakuSU FROM Name WHERE NAME_ID=?"), {QStringLiteral("10000%1").arg(u)}),
                  count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE NAME_ID=? AND kashiFlg='1'"),
                        {QStringLiteral("10000%1").arg(u)}))
            << u;
    // The desks did work: the checks above are not about an empty register.
    EXPECT_GT(loans, 0);
    EXPECT_GT(returns, 0);
    std::printf("two desks: %d loans, %d returns (%d without the borrower shown)\n", loans, returns, unnamedReturns);
}

} // namespace
