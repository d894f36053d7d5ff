/*
 * Tests for the card and label window TFName_wk3 and the class list window TFNAME_WK4, each over a
 * fresh main database. RunClick's preview is caught by a scripted onExec that copies its document.
 * The copy's text and barcode items are then checked by page and by position in millimetres. Other
 * tests check what closing stores and reopening restores, a PDF written from the preview, and that
 * files and the preview are reached with no database lock held, using a named-pipe SlowFile and a
 * second connection.
 */
#include "circulation/U_FName_wk3.h"
#include "circulation/U_FNAME.h"
#include "circulation/U_FNAME_WK4.h"

#include "platform/Sql.h"
#include "platform/report/Document.h"
#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"
#include "data/Regist.h"
#include "support/HeldOnFile.h"
#include "support/MainDbFolder.h"
#include "support/OtherWorkstation.h"
#include "support/PdfProbe.h"
#include "support/ScriptedDialogs.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A file on a slow share, made a named pipe: when the program opens it,
// `atOpen` runs on another thread before any byte arrives, as another
// workstation works on while the share is slow to answer.
class SlowFile {
public:
    // mkfifo makes the path a pipe. The thread polls a non-blocking write open, which fails until
    // a reader opens the other end, then runs atOpen while the reader waits for bytes, and then
    // writes them.
    SlowFile(const QString& path, const QByteArray& bytes, std::function<void()> atOpen)
    {
        const QByteArray name = QFile::encodeName(path);
        EXPECT_EQ(mkfifo(name.constData(), 0600), 0);
        m_thread = std::thread([this, name, bytes, atOpen] {
            // A reader that leaves early must not end the tests.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            // SIGPIPE is blocked in this thread only, so a write to a gone reader returns an error
            // instead of ending the process.
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            int fd = -1;
            // m_giveUp lets the destructor stop the polling when the file is never opened.
            while (fd < 0 && !m_giveUp) {
                fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);   // fails until a reader opens
                if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (fd < 0) return;
            m_opened = true;
            atOpen();
            // Clearing O_NONBLOCK makes the writes wait for the reader instead of failing on a
            // full pipe.
            fcntl(fd, F_SETFL, 0);
            for (qsizetype at = 0; at < bytes.size();) {
                const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
                if (n <= 0) break;
                at += n;
            }
            ::close(fd);
        });
    }
    // Sets m_giveUp and joins. If a reader opened the pipe, the join waits until every byte is
    // written or a write fails.
    ~SlowFile()
    {
        m_giveUp = true;
        m_thread.join();
    }
    bool opened() const { return m_opened; }

private:
    std::thread m_thread;
    std::atomic<bool> m_giveUp{false}, m_opened{false};
};

// One text item of a page, with its position.
struct Placed {
    QString text;
    double x, y;
};

class BorrowerCards : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = std::make_unique<MainDbFolder>();
        // dm points into m_db and is valid as long as m_db lives.
        dm = m_db->dm.get();
        // The school name is printed on each label, and the skip test counts it.
        dm->setHeadValue(QStringLiteral("meisyou"), QStringLiteral("みどり小学校"));
    }

    // Borrowers 10101.. of class 101 with fixed numbers 240001..
    void addBorrowers(int count, int firstNumber = 10101, int firstId = 240001)
    {
        Sql::Transaction tx(m_db->db());
        for (int i = 0; i < count; ++i)
            Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Name (NAME_ID, seito_No, NAME) VALUES (?,?,?)"),
                      {QString::number(firstId + i), QString::number(firstNumber + i), QStringLiteral("生徒%1").arg(i + 1)});
        tx.commit();
    }

    // Runs the window and keeps the previewed document.
    std::shared_ptr<const report::Document> run(TFName_wk3& w)
    {
        // A pointer to a shared slot, so the stored callback and run see the same value. The slot
        // stays null if no preview comes up.
        auto doc = std::make_shared<std::shared_ptr<const report::Document>>();
        dialogs.onExec([doc](QDialog* d) {
            auto* preview = qobject_cast<report::ReportPreview*>(d);
            EXPECT_TRUE(preview);
            if (preview) *doc = std::make_shared<report::Document>(preview->document());
            // Returning 0 ends the preview.
            return 0;
        });
        w.RunClick();
        return *doc;
    }

    static QList<Placed> texts(const report::Document& doc, int page)
    {
        QList<Placed> out;
        const report::Page& p = doc.page(page);
        for (const report::Item& it : p.items)
            if (it.kind == report::Item::Text) out << Placed{doc.text(p, it), it.x, it.y};
        return out;
    }
    static const Placed* find(const QList<Placed>& list, const QString& text)
    {
        for (const Placed& p : list)
            if (p.text == text) return &p;
        return nullptr;
    }
    static int barcodes(const report::Document& doc, int page)
    {
        int n = 0;
        // The bool comparison adds 1 for each barcode item.
        for (const report::Item& it : doc.page(page).items) n += it.kind == report::Item::Barcode;
        return n;
    }

    std::unique_ptr<MainDbFolder> m_db;
    TDM* dm = nullptr;
    ScriptedDialogs dialogs;
};

TEST_F(BorrowerCards, RegisterButtonsOpenBothWindows)
{
    TFNAME reg(*dm);
    QStringList opened;
    // Two callbacks are queued, one for each window the buttons open, and each records the title.
    for (int i = 0; i < 2; ++i) dialogs.onExec([&](QDialog* d) { opened << d->windowTitle(); return 0; });
    ASSERT_TRUE(reg.cardButton()->isEnabled());
    reg.cardButton()->click();
    reg.classListButton()->click();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("バーコード印刷"), QStringLiteral("範囲の指定")}));
}

TEST_F(BorrowerCards, SkippedPositionsFillTheFirstColumnFirst)
{
    addBorrowers(8);
    TFName_wk3 w(*dm);
    w.paper()->button(TFName_wk3::Labels3x10)->click();
    w.fromBox()->setText(QStringLiteral("10101"));
    w.toBox()->setText(QStringLiteral("10199"));
    // Three positions are skipped. Positions run down a column first, with ten rows per column on
    // this sheet.
    w.skipBox()->setText(QStringLiteral("3"));
    auto doc = run(w);
    ASSERT_TRUE(doc);
    const QList<Placed> t = texts(*doc, 0);
    const Placed* first = find(t, QStringLiteral("生徒1"));
    const Placed* eighth = find(t, QStringLiteral("生徒8"));
    ASSERT_TRUE(first && eighth);
    // Top margin 21.5, plus three rows of 25.4, plus 2 inside the label. The eighth borrower takes
    // position 11, the top of column two, at x 19 + 57.3 + 15.
    EXPECT_NEAR(first->y, 21.5 + 3 * 25.4 + 2, 0.01);   // fourth row of the first column
    EXPECT_NEAR(first->x, 19 + 15, 0.01);                 // name after the number
    EXPECT_NEAR(eighth->y, 21.5 + 2, 0.01);               // top of the second column
    EXPECT_NEAR(eighth->x, 19 + 57.3 + 15, 0.01);
    EXPECT_EQ(barcodes(*doc, 0), 8);
    EXPECT_EQ(int(std::count_if(t.begin(), t.end(), [](const Placed& p) { return p.text == QStringLiteral("みどり小学校"); })), 8);
}

TEST_F(BorrowerCards, TypedListPrintsInUserNumberOrderAndBindsTheNumbers)
{
    addBorrowers(5);
    TFName_wk3 w(*dm);
    // Button 1 of the mode group prints the numbers typed into the list instead of a range.
    w.mode()->button(1)->click();
    // 10'1 matches no borrower, and the quote must not break the query. Output follows user number
    // order, not typed order.
    const QStringList typed{"10104", "10102", "10'1", "10101"};
    for (int i = 0; i < typed.size(); ++i) w.numberList()->setItem(i, 0, new QTableWidgetItem(typed[i]));
    // With no number, only the name is printed, at the label's left margin 8.4 plus 5.
    w.noNumber()->setChecked(true);
    auto doc = run(w);
    ASSERT_TRUE(doc);
    QStringList names;
    for (const Placed& p : texts(*doc, 0))
        if (p.text.startsWith(QStringLiteral("生徒"))) {
            names << p.text;
            EXPECT_NEAR(p.x, 8.4 + 5, 0.01);   // no number: the name starts at 5 mm
        }
    EXPECT_EQ(names, (QStringList{"生徒1", "生徒2", "生徒4"}));
    EXPECT_FALSE(find(texts(*doc, 0), QStringLiteral("10101")));
}

TEST_F(BorrowerCards, OffsetsMoveTheSheetMarginsAndLimitTheRows)
{
    addBorrowers(45);
    TFName_wk3 w(*dm);
    struct Case { int paper; const char* top; const char* left; double marginTop, marginLeft; };
    // Margins expected for each paper and offset pair: 4x11 with top 2 gives 10.8 and 8.4,
    // CardSheet with left -3 gives 11 and 11, and NameCard gives 0 and 0 despite the offsets of 5.
    for (const Case& c : {Case{TFName_wk3::Labels4x11, "2", "0", 10.8, 8.4}, Case{TFName_wk3::CardSheet, "0", "-3", 11, 11},
                          Case{TFName_wk3::NameCard, "5", "5", 0, 0}}) {
        w.paper()->button(c.paper)->click();
        w.topOffset()->setText(QString::fromUtf8(c.top));
        w.leftOffset()->setText(QString::fromUtf8(c.left));
        report::Report r;
        // prepare fills the report without opening a preview.
        ASSERT_TRUE(w.prepare(r));
        EXPECT_NEAR(r.marginTop(), c.marginTop, 1e-9) << c.paper;
        EXPECT_NEAR(r.marginLeft(), c.marginLeft, 1e-9) << c.paper;
    }
    w.paper()->button(TFName_wk3::Labels4x11)->click();
    w.topOffset()->setText(QStringLiteral("5"));
    w.leftOffset()->setText(QStringLiteral("0"));
    w.fromBox()->setText(QStringLiteral("10101"));
    w.toBox()->setText(QStringLiteral("10199"));
    auto doc = run(w);
    ASSERT_TRUE(doc);
    // 45 borrowers at 40 labels a sheet make 40 barcodes on page one and 5 on page two.
    ASSERT_EQ(doc->pageCount(), 2);
    EXPECT_EQ(barcodes(*doc, 0), 40);
    EXPECT_EQ(barcodes(*doc, 1), 5);
}

TEST_F(BorrowerCards, WrongRangeAndMissingLogoStopWithoutPrinting)
{
    addBorrowers(2);
    TFName_wk3 w(*dm);
    // A bound of three digits is refused before anything is printed.
    w.fromBox()->setText(QStringLiteral("101"));
    w.toBox()->setText(QStringLiteral("10199"));
    w.RunClick();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("範囲指定に間違いがありますので、中止します。"));

    w.fromBox()->setText(QStringLiteral("10101"));
    w.paper()->button(TFName_wk3::CardSheet)->click();
    w.titleBox()->setText(QStringLiteral("図書館利用カード"));
    // The chooser returns a logo file that is not there, so the card run stops with a message.
    dialogs.fileName(m_db->root() + QStringLiteral("/nologo.png"));
    w.LogoLoadClick();
    w.RunClick();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("ロゴファイルがないので実行できません。"));
    EXPECT_FALSE(dialogs.failed());   // no preview was shown
    // The run's rows were rolled back and the work database is free again.
    EXPECT_EQ(Sql::scalar(dm->hmDb(), QStringLiteral("SELECT count(*) FROM nameLabel")).toInt(), 0);
    // Logo choice 1 runs without a logo and previews the title.
    w.logoChoice()->button(1)->click();
    auto doc = run(w);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(find(texts(*doc, 0), QStringLiteral("図書館利用カード")));
}

TEST_F(BorrowerCards, NameCardPdfHasTheCardSizeLogoAndReadableBarcode)
{
    addBorrowers(1);
    const QString logo = m_db->root() + QStringLiteral("/logo.png");
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(logo));
    TFName_wk3 w(*dm);
    w.paper()->button(TFName_wk3::NameCard)->click();
    EXPECT_FALSE(w.titlePanel()->isHidden());
    EXPECT_TRUE(w.skipPanel()->isHidden());
    w.fromBox()->setText(QStringLiteral("10101"));
    w.toBox()->setText(QStringLiteral("10101"));
    w.titleBox()->setText(QStringLiteral("としょかんカード"));
    dialogs.fileName(logo);
    w.LogoLoadClick();
    EXPECT_FALSE(w.pictureBox()->pixmap().isNull());
    const QString pdf = m_db->root() + QStringLiteral("/card.pdf");
    dialogs.fileName(pdf);
    dialogs.onExec([](QDialog* d) {
        auto* preview = qobject_cast<report::ReportPreview*>(d);
        EXPECT_TRUE(preview && preview->exportPdf());
        return 0;
    });
    w.RunClick();
    // 91 by 55 mm in points is about 258 by 156.
    ASSERT_EQ(probe::pageCount(pdf), 1);
    const QSizeF size = probe::pageSizePt(pdf);
    EXPECT_NEAR(size.width(), 91 / 25.4 * 72, 1);
    EXPECT_NEAR(size.height(), 55 / 25.4 * 72, 1);
    const QString text = probe::pageText(pdf, 1);
    EXPECT_TRUE(text.contains(probe::squeeze(QStringLiteral("としょかんカード"))));
    EXPECT_TRUE(text.contains(QStringLiteral("生徒1")));
    // The barcode encodes the fixed number 240001 in Code 39, not the user number.
    EXPECT_EQ(probe::barcodes(pdf, 1), QStringList{QStringLiteral("CODE-39:240001")});
}

TEST_F(BorrowerCards, ClosingRemembersTheInputsForTheNextOpening)
{
    {
        TFName_wk3 w(*dm);
        // Defaults on a first opening.
        EXPECT_EQ(w.paper()->checkedId(), TFName_wk3::Labels4x11);
        EXPECT_EQ(w.topOffset()->text(), QStringLiteral("0"));
        EXPECT_EQ(w.nameFontSize()->text(), QStringLiteral("9"));
        w.paper()->button(TFName_wk3::CardSheetBack)->click();
        EXPECT_FALSE(w.backPanel()->isHidden());
        w.fromBox()->setText(QStringLiteral("10101"));
        w.toBox()->setText(QStringLiteral("10199"));
        w.topOffset()->setText(QStringLiteral("-2"));
        w.titleBox()->setText(QStringLiteral("カード"));
        w.backText()->setPlainText(QStringLiteral("なくさないように"));
        // Closing stores the inputs: the title in Reg row 1, column B1, and the back text in
        // Memo2.txt as rich text.
        w.reject();
    }
    EXPECT_EQ(Sql::scalar(m_db->db(), QStringLiteral("SELECT B1 FROM Reg WHERE ID=1")).toString(), QStringLiteral("カード"));
    QFile memo(dm->DataFolder + QStringLiteral("Memo2.txt"));
    ASSERT_TRUE(memo.open(QIODevice::ReadOnly));
    EXPECT_TRUE(memo.readAll().startsWith("{\\rtf1"));   // rich text, as the box saves it
    memo.close();
    TFName_wk3 again(*dm);
    EXPECT_EQ(again.paper()->checkedId(), TFName_wk3::CardSheetBack);
    EXPECT_EQ(again.fromBox()->text(), QStringLiteral("10101"));
    EXPECT_EQ(again.topOffset()->text(), QStringLiteral("-2"));
    EXPECT_EQ(again.titleBox()->text(), QStringLiteral("カード"));
    EXPECT_EQ(again.backText()->toPlainText(), QStringLiteral("なくさないように"));
}

// Opening read the shared settings row and kept that read open while it read
// "Memo2.txt" and the logo: on a slow share every other workstation's write
// waited for them. Each file is read after the read of the shared file ends.
TEST_F(BorrowerCards, OpeningReadsTheMemoAndTheLogoWithTheSharedFileFree)
{
    Sql::exec(m_db->db(), QStringLiteral("CREATE TABLE IF NOT EXISTS Other (n INTEGER)"));
    // The shared settings row holds a title and an empty B2 before opening.
    Sql::exec(m_db->db(), QStringLiteral("UPDATE Reg SET B1='カード', B2='' WHERE ID=1"));
    const QString shared = m_db->db().databaseName();
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    struct Case {
        const char* file;
        QString path;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"Memo2.txt", dm->DataFolder + QStringLiteral("Memo2.txt"), QByteArray("{\\rtf1 \\fs20 x\\par}")},
        {"the logo", m_db->root() + QStringLiteral("/logo.png"), png},
    };
    {
        // Row 11 of Regist points the logo at the path the pipe takes.
        Regist row(*dm, 11);
        row.setValue(QStringLiteral("image"), cases[1].path);
        row.save();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QString failure = QStringLiteral("(not opened)");
        {
            // When the window opens the pipe, another connection commits to the shared database.
            // An empty failure text means the write got through while the file was still being
            // read.
            SlowFile slow(c.path, c.bytes, [&] { failure = otherConnectionCommits(shared); });
            TFName_wk3 w(*dm);
            // For the logo, the pixmap comes from the PNG bytes written into the pipe.
            if (QByteArray(c.file) == "the logo") EXPECT_FALSE(w.pictureBox()->pixmap().isNull());
            w.reject();
        }
        EXPECT_EQ(failure, QString());
        // The pipe is removed before the next case.
        QFile::remove(c.path);
    }
}

// A run kept its transaction on the work database open across the preview:
// the rows are committed before the preview shows them.
TEST_F(BorrowerCards, ThePreviewWaitsWithNothingHeld)
{
    addBorrowers(3);
    TFName_wk3 w(*dm);
    w.fromBox()->setText(QStringLiteral("10101"));
    w.toBox()->setText(QStringLiteral("10199"));
    QStringList held;
    int rowsStored = -1;
    dialogs.onExec([&](QDialog*) {
        // Locks held on either database while the preview is up. The test expects none.
        held = heldOnFile(dm->hmDb()) + heldOnFile(m_db->db());
        // A separate connection sees the three rows only once they are committed.
        withOwnConnection(dm->hmDb().databaseName(), QStringLiteral("work-reader"), [&](QSqlDatabase& other) {
            rowsStored = Sql::scalar(other, QStringLiteral("SELECT count(*) FROM nameLabel")).toInt();
        });
        return 0;
    });
    w.RunClick();
    EXPECT_EQ(held, QStringList());
    EXPECT_EQ(rowsStored, 3);   // seen from another connection: committed
    EXPECT_FALSE(dialogs.failed());
}

TEST_F(BorrowerCards, BackTextKeepsTheFontSizeChosenForIt)
{
    {
        TFName_wk3 w(*dm);
        QFont chosen = w.backText()->font();
        chosen.setPointSize(16);
        // The scripted font dialog returns a 16 point font for the back text.
        dialogs.font(chosen);
        w.FontChangeClick();
        w.backText()->setPlainText(QStringLiteral("図書室の決まり"));
        w.reject();
    }
    TFName_wk3 again(*dm);
    // Reopening restores the 16 point size together with the text.
    EXPECT_DOUBLE_EQ(again.backText()->font().pointSizeF(), 16);
    EXPECT_EQ(again.backText()->toPlainText(), QStringLiteral("図書室の決まり"));
}

TEST_F(BorrowerCards, ClassListStartsAPagePerClassAndSkipsZeroBarcodes)
{
    addBorrowers(10, 10101, 240001);
    addBorrowers(3, 10201, 240101);
    // A fixed number of 000000 prints no barcode, so class 102's page has two barcodes for three
    // borrowers.
    Sql::exec(m_db->db(), QStringLiteral("UPDATE Name SET NAME_ID='000000' WHERE NAME_ID='240101'"));
    TFNAME_WK4 w(*dm);
    w.fromBox()->setText(QStringLiteral("10101"));
    w.toBox()->setText(QStringLiteral("10299"));
    std::shared_ptr<report::Document> doc;
    dialogs.onExec([&](QDialog* d) {
        doc = std::make_shared<report::Document>(qobject_cast<report::ReportPreview*>(d)->document());
        return 0;
    });
    w.RunClick();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 2);
    EXPECT_TRUE(doc->texts(0).contains(QStringLiteral("101")));
    EXPECT_TRUE(doc->texts(1).contains(QStringLiteral("102")));
    EXPECT_TRUE(doc->texts(0).contains(QStringLiteral("ク　ラ　ス　別　一　覧")));
    // addBorrowers numbers names from 1 on each call, so 10201 is 生徒1.
    EXPECT_TRUE(doc->texts(1).contains(QStringLiteral("10201 生徒1")));
    EXPECT_EQ(barcodes(*doc, 0), 10);
    EXPECT_EQ(barcodes(*doc, 1), 2);
    // After the run, the upper bound 10299 is found in P2 of Regist row 11 in the work database.
    EXPECT_EQ(Sql::scalar(dm->hmDb(), QStringLiteral("SELECT P2 FROM Regist WHERE ID=11")).toInt(), 10299);
}

} // namespace
