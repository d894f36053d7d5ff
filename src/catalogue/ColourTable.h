#pragma once
// The spine-label colour table of the book window: every row painted in its
// own colour, a double click picks a new colour for the row, new rows are
// refused, and "既定色に戻す" writes the default colours back. The colour
// value itself shows only as a very narrow painted column, never as a number.
#include <QObject>

class QPushButton;
class QTableView;
class DataSetModel;
class TDM;

class ColourTable : public QObject {
    Q_OBJECT
public:
    // Takes over the view of the data module's colour table; the returned
    // button ("既定色に戻す") belongs to the caller's layout.
    ColourTable(TDM& dm, QTableView* view, DataSetModel* model);

    QPushButton* resetButton() const { return m_reset; }

    // Handlers.
    void DoubleClick();       // colour dialog for the current row
    void ResetClick();        // 既定色に戻す

private:
    // Column widths that fit the codes; the colour value's column a sliver.
    void fitColumns();

    TDM& m_dm;
    QTableView* m_view;
    DataSetModel* m_model;
    QPushButton* m_reset = nullptr;
};
