#pragma once
// The book window: the catalogue's working window of six pages under a bar
// with the record navigator, the total and the number search. Its first page
// registers, copies, edits and deletes single books and looks them up by ISBN;
// the book record's rules it follows are in BookRecordRules, its new and
// copied books and its closing rules in BookEntry, the 補助作業 page is
// BookToolsPage.
#include "catalogue/BookEntry.h"
#include "catalogue/BookRecordRules.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <functional>

class BookListPage;
class StockCheckPage;
class BookPanel;
class BulkPage;
class BookExchange;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class DataSetModel;
class TDM;

class TFBOOK : public QDialog {
    Q_OBJECT
public:
    explicit TFBOOK(TDM& dm, QWidget* parent = nullptr);
    ~TFBOOK() override;

    using Mode = BookEntry::Mode;
    enum class Nav { First, Prior, Next, Last };

    // Handlers, in the order of the page.
    void FormShow();
    void FormClose();
    void B1Click();   // 修　正 F1
    void B2Click();   // 新規登録 F2
    void B3Click();   // 複写登録
    void B4Click();   // 書　込 F4
    void B5Click();   // レコード削除
    void B6Click();   // 取　消
    void DBE1KeyPress();   // Enter in 図書番号
    bool DBE1Exit();       // leaving 図書番号; false when the row could not be written
    void DBE2KeyPress();   // Enter in ISBN: the look-up
    void Edit1KeyPress();  // Enter in 番号検索
    void HaikiExit();      // leaving 廃棄フラグ
    void HknExit();        // leaving the storage-location code
    void NavigatorClick(Nav button);
    void RakutenUrlClick();
    void TitleSearchClick();   // 書名検索(国会図書館)
    void MarcLoadClick();      // MARCデータの読込み
    void DeleteRangeClick();   // データの一括削除
    void CodeChangeClick();    // コードの一括変換
    void SourceClick(int index);
    void PageControl1Change(int index);
    void showColour();

    // State and controls, for the tests that drive the window.
    Mode mode() const { return m_entry.mode(); }
    bool newRecordMark() const { return m_entry.newBook().isOpen(); }
    qint64 newRecordKey() const { return m_entry.newBook().key(); }
    QDate defaultDate() const { return m_defaultDate; }
    BookPanel* panel() const { return m_panel; }
    BookListPage* listPage() const { return m_list; }
    StockCheckPage* stockPage() const { return m_stock; }
    BulkPage* bulkPage() const { return m_bulk; }
    BookExchange* exchange() const { return m_exchange; }
    QTabWidget* pages() const { return m_pages; }
    QLineEdit* searchBox() const { return m_search; }
    QLabel* totalLabel() const { return m_total; }
    QWidget* navigator() const { return m_navigator; }
    QPushButton* button(const QString& caption) const;
    QFrame* bar(int index) const { return m_bars.value(index); }   // 0 修正, 1 新規登録, 2 複写登録
    QList<QLabel*> markers() const { return m_markers; }
    // Puts each "▼" over its tab (the tabs move with the window's size).
    void placeMarkers();
    QPushButton* rakutenButton() const { return m_rakuten; }
    QPushButton* titleSearchButton() const { return m_titleSearch; }
    QRadioButton* source(int index) const;
    int sourceIndex() const;
    QCheckBox* colourByLocationBox() const { return m_colourByLocation; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    QWidget* buildBar();
    QWidget* buildRegistrationPage();
    QWidget* buildAuxiliaryPage();
    void setMode(Mode mode);
    // A new or copied book is open: the window stays on it.
    bool onNewRecord() const;
    // Shows a page without the steps of changing to it.
    void showPage(int index);
    // Closing: the pending edits can be written (or go with the window).
    bool editsWritable();
    // 新規登録 and 複写登録 once the pending edit is written.
    void startBook(Mode mode);
    void setButtons(bool browse, bool cancelOn);
    void resetBars();
    void showTotal();
    void showColourNote();
    void updateRakutenButton();
    void openMasters();
    // Posts the book being edited; false when refused. A wrong value of some
    // box is named and takes the focus; a failed write calls `failed` when
    // given, else its message is shown.
    bool postPending(const std::function<void()>& failed = {});
    // Says what a write of the row came to and puts the focus where the
    // user mends it; true when the row is written. A number another
    // workstation took meanwhile is offered to be replaced by the next free one.
    bool settle(BookEntry::Outcome out, const std::function<void()>& failed = {});
    // The unsaved appended row goes alone; the page browses what it stands on.
    void dropUnsaved();
    // Closing: the unwritten new book goes; false (and said) when the file
    // would not let it go.
    bool discardNewBook();
    QLineEdit* numberBox() const;
    void reportError(const QString& text);
    void openManual(const QString& key);
    void lookUp(const QString& isbn);
    QString fieldText(const QString& column) const;

    TDM& m_dm;
    BookEntry m_entry;
    QDate m_defaultDate;
    bool m_opened = false;
    bool m_closed = false;
    bool m_switching = false;
    BookRecordRules::DiscardDate m_discardDate;
    int m_page = 0;

    BookPanel* m_panel = nullptr;
    BookListPage* m_list = nullptr;
    StockCheckPage* m_stock = nullptr;
    BulkPage* m_bulk = nullptr;
    BookExchange* m_exchange = nullptr;
    QTabWidget* m_pages = nullptr;
    QWidget* m_barArea = nullptr;
    QWidget* m_navigator = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_total = nullptr;
    QList<QLabel*> m_markers;
    QWidget* m_markerStrip = nullptr;
    QList<QPushButton*> m_buttons;   // 修正, 新規登録, 複写登録, 書込, 取消, レコード削除
    QList<QFrame*> m_bars;
    QButtonGroup* m_sources = nullptr;
    QPushButton* m_titleSearch = nullptr;
    QPushButton* m_rakuten = nullptr;
    QCheckBox* m_colourByLocation = nullptr;
    QTableView* m_colours = nullptr;
    DataSetModel* m_colourModel = nullptr;
};
