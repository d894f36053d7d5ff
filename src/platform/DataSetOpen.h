#pragma once
// Opening a data set from a window: a database failure is shown to the user
// instead of escaping the handler, and a grid showing the data set starts on
// its first row.
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Sql.h"

#include <QAbstractItemModel>
#include <QTableView>

// Opens the data set; on failure shows the error and returns false.
inline bool openOrShowError(TDataSet& ds)
{
    try {
        ds.Open();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
        return false;
    }
    return true;
}

// Opens the data set shown in the grid and makes its first row, if any,
// the grid's current row. Returns false (the error shown) when it fails.
inline bool openInGrid(TDataSet& ds, QTableView* grid)
{
    if (!openOrShowError(ds)) return false;
    QAbstractItemModel* model = grid->model();
    if (model->rowCount() > 0) grid->setCurrentIndex(model->index(0, 0));
    return true;
}
