#pragma once
// A grid exported to Excel as the user does it, for tests of the export.
#include "platform/Dialogs.h"
#include "platform/Mylib.h"
#include "platform/Shell.h"
#include "platform/Spreadsheet.h"
#include "support/ScriptedDialogs.h"

#include <QFile>
#include <QTableView>
#include <gtest/gtest.h>
#include <memory>

// Answers Yes to the question, exports the grid and reads back the workbook
// handed to the desktop's program (removing the file); nullptr, with the
// failure recorded, when the export or the reading failed.
inline std::unique_ptr<Spreadsheet::Workbook> exportedGrid(QTableView& view, ScriptedDialogs& dialogs)
{
    dialogs.answer(Dialogs::Answer::Yes);
    QString opened;
    Shell::ScopedHook hook([&](const Shell::Call& call) {
        opened = call.target;
        return true;
    });
    if (!GridToExcel(&view)) {
        ADD_FAILURE() << "GridToExcel failed: " << dialogs.texts().join(u'|').toStdString();
        return nullptr;
    }
    QString error;
    auto book = Spreadsheet::Workbook::open(opened, &error);
    EXPECT_TRUE(book) << error.toStdString();
    QFile::remove(opened);
    return book;
}
