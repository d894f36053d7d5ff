// A lending desk of one workstation as a process of its own, for the test
// of two desks working on one shared file at once:
//
//   quira_desk_child <program folder> <busy ms> <seed> <rounds>
//
// It opens the real desk on the program folder's data folder with a busy
// timeout of <busy ms> on the shared file, then plays <rounds> rounds chosen
// by <seed>: a lending of one or two books to one of the borrowers 10101 to
// 10104, or a return of one of the books 2001 to 2006. A scan the desk
// refuses as busy is scanned again, as its message asks, a few times. It
// prints one line per event:
//   LENT <user number> <book>...   a lending confirmed, with the books listed
//   RETURNED <book> <user number>  a return confirmed; the user number shown
//                                  ("-" when it could not be shown)
//   MESSAGE <text>                 every message shown (line breaks as " / ")
//   APPENDED <field> <text>        a scan joined to a number left in a field
//   HELD <what shown> | <sql>      shown while the desk held the shared file
//   DONE rounds=<n>
// So that the two desks surely work at the same time, each creates the file
// "desk-ready" in its program folder once its desk is open, and starts its
// rounds when the file "desk-go" appears there.
#include "circulation/Desk.h"
#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_kakunin.h"
#include "data/U_DM.h"
#include "platform/Sql.h"
#include "support/HeldOnFile.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTest>
#include <cstdio>

namespace {

void say(const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
    text.replace(u'\n', QStringLiteral(" / "));
    return text;
}

const QString kBusy = QStringLiteral("現在、他の場所で貸出処理をしていますので、お待ちください。");
const QString kLendFailed = QStringLiteral("貸出処理が正常に出来なかったので、もう一度実行してください。");
const QString kReturnFailed = QStringLiteral("返却処理が正常に出来ませんでした。もう一度実行してください。");
const QString kDroppedStart = QStringLiteral("次の図書は他の場所で貸出されましたので");
constexpr int kTries = 4;   // scans of one number while the desk says the file is busy

class Player {
public:
    Player(TDM& dm, ScriptedDialogs& dialogs, quint32 seed) : m_dm(dm), m_dialogs(dialogs), m_random(seed)
    {
        m_dialogs.whenShown([this](const Dialogs::Message& m) {
            say(QStringLiteral("MESSAGE ") + oneLine(m.text));
            checkFree(m.text);
        });
        m_dialogs.execByDefault([this](QDialog* d) {
            checkFree(d->windowTitle());
            if (auto* k = qobject_cast<Tkakunin*>(d)) {
                m_confirmation = k->text();
                k->yesButton()->click();
                return k->result();
            }
            d->reject();
            return int(QDialog::Rejected);
        });
        m_desk = std::make_unique<TFgyoumu1>(dm, nullptr);
        m_desk->show();
    }

    void round()
    {
        if (m_random.bounded(2) == 0) lending();
        else giveBack();
    }

private:
    void checkFree(const QString& what)
    {
        const QStringList held = heldOnFile(m_dm.mainDb());
        if (!held.isEmpty()) say(QStringLiteral("HELD ") + oneLine(what) + QStringLiteral(" | ") + held.join(u';'));
    }

    // Types a reading into a field and presses Enter; says so when it was
    // joined to what the field held.
    void scan(QLineEdit* field, const QString& reading, const char* name)
    {
        QTest::keyClicks(field, reading);
        if (field->text() != reading.left(field->maxLength()))
            say(QStringLiteral("APPENDED %1 %2").arg(QLatin1String(name), field->text()));
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Scans a reading again while the desk answers with `retryMessage`.
    void scanUntilTaken(QLineEdit* field, const QString& reading, const char* name, const QString& retryMessage)
    {
        for (int i = 0; i < kTries; ++i) {
            const int before = m_dialogs.count();
            scan(field, reading, name);
            if (m_dialogs.count() == before || m_dialogs.last().text != retryMessage) return;
        }
    }

    void lending()
    {
        m_desk->tabs()->setCurrentIndex(0);
        const QString user = QStringLiteral("1010%1").arg(1 + m_random.bounded(4));
        scanUntilTaken(m_desk->edit3(), user, "borrower", kBusy);
        if (m_desk->edit1()->text() != user) return cancel();
        const int first = 2001 + int(m_random.bounded(6));
        QList<int> books{first};
        if (m_random.bounded(2) == 0) books << 2001 + (first - 2001 + 1 + int(m_random.bounded(5))) % 6;
        for (int book : books) scanUntilTaken(m_desk->edit4(), QString::number(book), "book", kBusy);
        for (int i = 0; i < kTries; ++i) {
            const QVector<qint64> listed = Desk::listedBooks(m_dm);
            if (listed.isEmpty()) break;
            m_confirmation.clear();
            scan(m_desk->edit4(), QStringLiteral("ACTION"), "book");
            if (m_confirmation.startsWith(QStringLiteral("貸出確認"))) {
                QStringList ids;
                for (qint64 id : listed) ids << QString::number(id);
                say(QStringLiteral("LENT %1 %2").arg(user, ids.join(u' ')));
                break;
            }
            const QString said = m_dialogs.last().text;
            if (said != kLendFailed && !said.startsWith(kDroppedStart)) break;
        }
        cancel();
    }

    // Leaves the lending tab empty, so that the tab may change.
    void cancel()
    {
        if (!m_desk->edit3()->text().isEmpty()) {
            m_desk->edit4()->clear();
            scan(m_desk->edit4(), QStringLiteral("CANCEL"), "book");
        }
    }

    void giveBack()
    {
        m_desk->tabs()->setCurrentIndex(1);
        if (m_desk->tabs()->currentIndex() != 1) return;
        const QString book = QString::number(2001 + m_random.bounded(6));
        m_desk->edit19()->clear();
        for (int i = 0; i < kTries; ++i) {
            m_confirmation.clear();
            const int before = m_dialogs.count();
            scan(m_desk->edit5(), book, "return");
            if (m_confirmation == QStringLiteral("返却が正常に出来ました。")) {
                const QString shown = m_desk->edit19()->text();
                say(QStringLiteral("RETURNED %1 %2").arg(book, shown.isEmpty() ? QStringLiteral("-") : shown));
                return;
            }
            if (m_dialogs.count() == before || m_dialogs.last().text != kReturnFailed) return;
        }
    }

    TDM& m_dm;
    ScriptedDialogs& m_dialogs;
    QRandomGenerator m_random;
    std::unique_ptr<TFgyoumu1> m_desk;
    QString m_confirmation;
};

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fputs("usage: quira_desk_child <program folder> <busy ms> <seed> <rounds>\n", stderr);
        return 2;
    }
    QDir::setCurrent(QString::fromLocal8Bit(argv[1]));
    const int busyMs = std::atoi(argv[2]);
    const quint32 seed = quint32(std::strtoul(argv[3], nullptr, 10));
    const int rounds = std::atoi(argv[4]);
    ScriptedDialogs dialogs;
    TDM dm;
    if (!dm.SetDatabase()) return 3;
    // Connected with the program's own patience; from here on the shared
    // file is given up on after busyMs, as a loaded network share does.
    Sql::exec(dm.mainDb(), QStringLiteral("PRAGMA busy_timeout = %1").arg(busyMs));
    {
        Player player(dm, dialogs, seed);
        QFile(QStringLiteral("desk-ready")).open(QIODevice::WriteOnly);
        QDeadlineTimer waiting(60000);
        while (!QFile::exists(QStringLiteral("desk-go")) && !waiting.hasExpired()) QThread::msleep(5);
        for (int i = 0; i < rounds; ++i) player.round();
    }
    say(QStringLiteral("DONE rounds=%1").arg(rounds));
    return 0;
}
