#pragma once
// The book window's 補助作業 page: links to the manuals, the colour-by-location
// tick, the batch windows (MARC load, delete, code change, series settings,
// colour change) and the data exchange. What touches the book window's own
// state is asked of it through the signals.
#include <QWidget>
#include <functional>

class BookExchange;
class QCheckBox;
class TDM;

class BookToolsPage : public QWidget {
    Q_OBJECT
public:
    // The batch windows open over the window the page stands in.
    BookToolsPage(TDM& dm, QWidget* parent);

signals:
    void manualRequested(const QString& key);
    void marcLoadRequested();      // MARCデータの読込み
    void deleteRangeRequested();   // データの一括削除
    void codeChangeRequested();    // コードの一括変換

public:
    // The book window acts on this tick and on the exchange's changes.
    QCheckBox* colourByLocationBox() const { return m_colourByLocation; }
    BookExchange* exchange() const { return m_exchange; }
    // The book window's own writing of an unwritten edit of its registration
    // page; false when it was refused (and said so). Asked before the serial
    // windows and the exchange change books or read BOOK again.
    void setEditWriter(const std::function<bool()>& writer);

private:
    bool editWritten() const { return !m_writeEdit || m_writeEdit(); }

    TDM& m_dm;
    std::function<bool()> m_writeEdit;
    QCheckBox* m_colourByLocation = nullptr;
    BookExchange* m_exchange = nullptr;
};
