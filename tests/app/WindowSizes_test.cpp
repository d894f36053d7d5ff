// Every window of the main menu opens at a size that shows its controls
// uncut: at least its size hint, as the layout asks for its content (as far
// as the screen allows: a window opens at most at two thirds of it). Its
// navigator buttons say in words what their symbols do. Every window the
// program has can shrink to a 1366x768 screen less a title bar and a task
// bar, with every control inside it.
#include "EveryWindow.h"
#include "app/FeatureWindows.h"
#include "app/MenuFixture.h"
#include "app/U_Head1.h"
#include "app/U_PW.h"
#include "app/U_SetPathName.h"
#include "app/U_SetUphoujinmei.h"
#include "catalogue/U_BookMarcLoad.h"
#include "catalogue/U_Book_Marc_Search_NDL.h"
#include "catalogue/U_FBOOK_DEL.h"
#include "catalogue/U_FBOOK_WK1.h"
#include "catalogue/U_FBOOK_WK2.h"
#include "catalogue/U_FBOOK_WK3.h"
#include "catalogue/U_FBook_WK6.h"
#include "catalogue/U_FBook_WK7.h"
#include "catalogue/U_FBook_chkOut.h"
#include "catalogue/U_FBook_wk4.h"
#include "catalogue/U_SetRenge0.h"
#include "catalogue/U_SetRenge1.h"
#include "catalogue/U_bookCl.h"
#include "circulation/U_FNAME_WK4.h"
#include "circulation/U_FName_wk2.h"
#include "circulation/U_FName_wk3.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_Fname_WK5.h"
#include "circulation/U_Fyoyaku.h"
#include "circulation/U_Name_Search.h"
#include "circulation/U_kakunin.h"
#include "circulation/U_kashiboDEL.h"
#include "platform/ScreenFit.h"
#include "platform/Sql.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QHeaderView>
#include <gtest/gtest.h>
#include <memory>

namespace {

QStringList menuWindows() { return FeatureWindows::captions() << QStringLiteral("初期設定"); }

QDialog* create(const QString& caption, TDM& dm, QWidget* parent)
{
    if (caption == QStringLiteral("初期設定")) return new THead1(dm, parent);
    return FeatureWindows::find(caption)(dm, parent);
}

TEST(WindowSizes, EveryMenuWindowOpensAtLeastAtItsSizeHint)
{
    MenuFixture f;
    f.dialogs.byDefault(Dialogs::Answer::No).execByDefault([](QDialog*) { return int(QDialog::Rejected); });
    const QStringList navigator{QStringLiteral("|◀"), QStringLiteral("◀"), QStringLiteral("▶"),
                                QStringLiteral("▶|"), QStringLiteral("＋"), QStringLiteral("－"),
                                QStringLiteral("▲"),  QStringLiteral("✓"), QStringLiteral("✕")};
    for (const QString& caption : menuWindows()) {
        SCOPED_TRACE(caption.toStdString());
        QPointer<QDialog> window = create(caption, f.dm(), f.main.get());
        window->show();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        if (!window) continue;
        const QSize hint = window->sizeHint().boundedTo(window->screen()->availableSize() * 2 / 3);
        const QSize size = window->size();
        EXPECT_GE(size.width(), hint.width()) << caption.toStdString() << " " << size.width() << "x" << size.height()
                                              << " hint " << hint.width() << "x" << hint.height();
        EXPECT_GE(size.height(), hint.height()) << caption.toStdString() << " " << size.width() << "x"
                                                << size.height() << " hint " << hint.width() << "x" << hint.height();
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (navigator.contains(b->text()))
                EXPECT_FALSE(b->toolTip().isEmpty()) << caption.toStdString() << " " << b->text().toStdString();
        window->close();
        delete window.data();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
}

// The statistics grids ask room for their rows: the loan counts of the
// school year open showing many days, not one.
TEST(WindowSizes, TheLoanCountsOpenShowingManyDays)
{
    MenuFixture f;
    f.dialogs.byDefault(Dialogs::Answer::No);
    // Loans on twelve days of the school year's April.
    for (int day = 1; day <= 12; ++day)
        Sql::exec(f.db(), QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashibi, kashiFlg) VALUES (?, '100001', ?, '0')"),
                  {1000 + day, Sql::dateTimeValue(QDateTime(QDate(f.dm().SchoolYear, 4, day), QTime(10, 0)))});
    std::unique_ptr<QDialog> window(create(QStringLiteral("貸出図書数集計"), f.dm(), f.main.get()));
    window->show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    auto* grid = window->findChild<QTableView*>();
    ASSERT_NE(grid, nullptr);
    ASSERT_GE(grid->model()->rowCount(), 12);
    const int rows = grid->viewport()->height() / grid->verticalHeader()->defaultSectionSize();
    EXPECT_GE(rows, 6) << window->width() << "x" << window->height();
}

// Whether a control can be brought into the window: shown where it stands,
// or scrolled to by the scroll area it is in.
bool reachable(QWidget* control)
{
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(control, 0, 0);
    return !control->visibleRegion().isEmpty();
}

bool isControl(QWidget* w)
{
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTableView*>(w);
}

// The controls shown now that the window cannot bring into view.
QStringList outOfReach(QWidget* window, QWidget* page)
{
    QStringList out;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!isControl(w) || !w->isVisibleTo(window)) continue;
        // A box inside a list, spin or date box, or a grid's corner button,
        // is part of that control.
        if (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ||
            qobject_cast<QAbstractItemView*>(w->parentWidget()))
            continue;
        if (!reachable(w)) {
            const QString name = w->objectName().isEmpty() ? w->property("text").toString() : w->objectName();
            out << QStringLiteral("%1 '%2'").arg(QLatin1String(w->metaObject()->className()), name);
        }
    }
    return out;
}

// 図書登録 asked for 1490×910: on a school laptop's 1366×768 screen its
// 閉じる, flags, discard date and the lower part of 内容紹介 were out of
// reach. It shrinks to the screen less a title bar and a task bar, and every
// control of every page and sub-page can be reached (tall pages scroll).
TEST(WindowSizes, TheBookWindowFitsASmallLaptopScreen)
{
    MenuFixture f;
    f.dialogs.byDefault(Dialogs::Answer::No).execByDefault([](QDialog*) { return int(QDialog::Rejected); });
    const QSize usable = ScreenFit::kRoom;
    std::unique_ptr<QDialog> window(create(QStringLiteral("図書登録・変更"), f.dm(), f.main.get()));
    window->show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    EXPECT_LE(least.width(), usable.width()) << least.width() << "x" << least.height();
    EXPECT_LE(least.height(), usable.height()) << least.width() << "x" << least.height();
    window->setWindowState(Qt::WindowNoState);
    window->resize(usable);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    ASSERT_EQ(window->size(), usable);

    auto* pages = window->findChild<QTabWidget*>();
    ASSERT_NE(pages, nullptr);
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        QApplication::processEvents();
        SCOPED_TRACE(pages->tabText(page).toStdString());
        EXPECT_TRUE(outOfReach(window.get(), window.get()).isEmpty())
            << outOfReach(window.get(), window.get()).join(u',').toStdString();
        // Each sub-page of the page as well.
        for (QTabWidget* sub : pages->widget(page)->findChildren<QTabWidget*>()) {
            for (int i = 0; i < sub->count(); ++i) {
                sub->setCurrentIndex(i);
                QApplication::processEvents();
                SCOPED_TRACE(sub->tabText(i).toStdString());
                const QStringList lost = outOfReach(window.get(), sub->widget(i));
                EXPECT_TRUE(lost.isEmpty()) << lost.join(u',').toStdString();
            }
        }
    }
    window->close();
}

} // namespace

namespace {

// The windows the main menu does not open itself: companions of the feature
// windows and the windows of the start, by class. With the menu's windows
// (taken from EveryWindow.h, so that a window added there is covered) and
// the main window, these are every window of the program. The report
// preview is sized by the document it shows; its own test checks that it
// opens within the screen.
using Maker = std::function<QDialog*(TDM& dm, QWidget* parent)>;
template <class W> Maker withDm() { return [](TDM& dm, QWidget* parent) -> QDialog* { return new W(dm, parent); }; }
template <class W> Maker withoutDm() { return [](TDM&, QWidget* parent) -> QDialog* { return new W(parent); }; }

const std::pair<const char*, Maker> kCompanions[] = {
    {"TPW", withoutDm<TPW>()},
    {"TSetPathName", withDm<TSetPathName>()},
    {"TSetUphoujinmei", withDm<TSetUphoujinmei>()},
    {"TFBOOK_DEL", withDm<TFBOOK_DEL>()},
    {"TFBook_chkOut", withoutDm<TFBook_chkOut>()},
    {"TFBook_wk4", withDm<TFBook_wk4>()},
    {"TSetRenge0", withDm<TSetRenge0>()},
    {"TSetRenge1", withDm<TSetRenge1>()},
    {"TbookCl", withDm<TbookCl>()},
    {"TBookMarcLoad", withDm<TBookMarcLoad>()},
    {"TFBOOK_WK1", withDm<TFBOOK_WK1>()},
    {"TFBOOK_WK2", withDm<TFBOOK_WK2>()},
    {"TFBOOK_WK3", withDm<TFBOOK_WK3>()},
    {"TFBook_WK6", withDm<TFBook_WK6>()},
    {"TFBook_WK7", withDm<TFBook_WK7>()},
    {"TBook_Marc_Search_NDL", withDm<TBook_Marc_Search_NDL>()},
    {"TFNAME_WK4", withDm<TFNAME_WK4>()},
    {"TFName_wk2", withDm<TFName_wk2>()},
    {"TFName_wk3", withDm<TFName_wk3>()},
    {"TFgyoumu1_W2", withDm<TFgyoumu1_W2>()},
    {"TFname_wk5", withoutDm<TFname_wk5>()},
    {"TFyoyaku", withDm<TFyoyaku>()},
    {"TName_Search", withDm<TName_Search>()},
    {"Tkakunin", withoutDm<Tkakunin>()},
    {"TkashiboDEL", withDm<TkashiboDEL>()},
};

bool fits(const QSize& s)
{
    return s.width() <= ScreenFit::kRoom.width() && s.height() <= ScreenFit::kRoom.height();
}

// The window shrunk to the screen's room (or to its least size, when that
// is smaller): it lays out within it, and every control shown lies inside
// the window or inside a scrolling area of it.
void expectFitsTheScreen(QWidget* window, const std::string& name)
{
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    if (window->layout()) window->layout()->activate();
    const QSize least = ScreenFit::leastSize(window);
    EXPECT_TRUE(fits(least)) << name << " asks for at least " << least.width() << "x" << least.height() << ", the screen has "
                             << ScreenFit::kRoom.width() << "x" << ScreenFit::kRoom.height();
    window->setWindowState(Qt::WindowNoState);
    window->resize(ScreenFit::kRoom.boundedTo(window->maximumSize()));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const QRect room = window->rect();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow() || w->size().isEmpty()) continue;
        // Controls inside a scrolling area are reached by scrolling it.
        bool scrolled = false;
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget()); area && p == area->viewport()) scrolled = true;
        if (scrolled) continue;
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(room.contains(inWindow)) << name << ": " << w->metaObject()->className() << " \""
                                             << w->objectName().toStdString() << "\" out of the window at "
                                             << inWindow.x() << "," << inWindow.y() << " " << inWindow.width() << "x"
                                             << inWindow.height();
    }
}

TEST(WindowSizes, EveryMenuWindowFitsTheScreen)
{
    MenuFixture f;
    everywindow::keepServicesLocal(f.dm().BaseFolder);
    f.dialogs.byDefault(Dialogs::Answer::No).execByDefault([](QDialog*) { return int(QDialog::Rejected); });
    for (const QString& caption : everywindow::allCaptions()) {
        SCOPED_TRACE(caption.toStdString());
        QPointer<QDialog> window = everywindow::openWindow(caption, f.dm(), f.main.get());
        if (!window) continue;
        expectFitsTheScreen(window, caption.toStdString());
        delete window.data();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
}

TEST(WindowSizes, EveryCompanionWindowFitsTheScreen)
{
    MenuFixture f;
    everywindow::keepServicesLocal(f.dm().BaseFolder);
    f.dialogs.byDefault(Dialogs::Answer::No).execByDefault([](QDialog*) { return int(QDialog::Rejected); });
    for (const auto& [name, make] : kCompanions) {
        SCOPED_TRACE(name);
        QPointer<QDialog> window;
        everywindow::deliver([&] {
            window = make(f.dm(), f.main.get());
            window->show();
        });
        if (!window) continue;
        expectFitsTheScreen(window, name);
        delete window.data();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
}

// The main window, on every one of its tabs.
TEST(WindowSizes, TheMainWindowFitsTheScreenOnEveryTab)
{
    MenuFixture f;
    f.main->show();
    auto* tabs = f.main->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    ASSERT_NE(tabs, nullptr);
    for (int tab = 0; tab < tabs->count(); ++tab) {
        SCOPED_TRACE(tabs->tabText(tab).toStdString());
        tabs->setCurrentIndex(tab);
        expectFitsTheScreen(f.main.get(), "TMain");
    }
}

} // namespace
