// Every window of the main menu opens at a size that shows its controls
// uncut: at least its size hint, as the layout asks for its content (as far
// as the screen allows: a window opens at most at two thirds of it). Its
// navigator buttons say in words what their symbols do.
#include "app/FeatureWindows.h"
#include "app/MenuFixture.h"
#include "app/U_Head1.h"
#include "platform/Sql.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QScreen>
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

} // namespace
