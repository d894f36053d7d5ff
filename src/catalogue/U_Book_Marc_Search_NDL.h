#pragma once
// National library title search of the book window: the hit taken replaces
// the bibliographic columns of the book being edited ("Book") or of one
// staged row of bulk registration ("Book2").
#include "catalogue/NdlSearchWindow.h"

class TBook_Marc_Search_NDL : public NdlSearchWindow {
    Q_OBJECT
public:
    explicit TBook_Marc_Search_NDL(TDM& dm, QWidget* parent = nullptr);

    void FormActivate();
    void DataGetClick();   // データ取得, and a double click on the grid

    // Target set by the opener: "Book" or "Book2", and the staged row's number.
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDataSet* target(bool staged);
};
