#pragma once
// The bulk registration page of the book window. Book numbers with their
// ISBNs are scanned or read from a CSV file into the staging table Book2
// ("read" rows, yobi2 empty), moved on together as provisional rows
// (yobi2 = 1), completed by a batch look-up or by hand and finally copied
// into Book. The page holds the widgets and their wiring; what it does to the
// data is in BulkStaging, BulkCsv, BulkLookup and BulkRegistration.
#include "platform/ColumnCheck.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <QWidget>
#include <memory>

class DataBinder;
class DataSetModel;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class TDataSet;
class TDM;

class BulkPage : public QWidget {
    Q_OBJECT
public:
    explicit BulkPage(TDM& dm, QWidget* parent = nullptr);
    ~BulkPage() override;

    // The book window opens the views with itself and closes them with itself.
    void open();
    void close();
    // Whether the provisional row shown on 一括図書引当 holds an unwritten edit.
    bool lookupPending() const;
    // Before the window closes: writes that edit. A value its column cannot
    // take is named, the sub-page shown with the focus on its box, and false
    // returned; any other failure is left to close(), which tells it.
    bool writeLookupBeforeClosing();
    // The page has been shown: entry sub-page, today's date, focus on the number.
    void enter();

    // Entry sub-page.
    void SubPageChange(int index);
    void NumberFocusIn();
    void NumberEnter();
    void IsbnFocusIn();
    void IsbnEnter();
    void IsbnExit();
    void PickerChosen(int which);     // a master list closed; 0 保管場所, 1 購入財源, 2 受入先
    void NoneToggled(int which);
    void DeleteRowClick();            // １行削除
    void DeleteAllClick();            // 全削除
    void CsvOutClick();
    void CsvInClick();
    void ReadCsv(const QString& fileName);
    void ProvisionalClick();          // 仮　登　録

    // Look-up sub-page.
    void BatchLookupClick();          // 一括引当て
    void DeleteProvisionalClick();    // 削除
    void FinalClick();                // 本登録
    void TitleSearchClick();          // 書名検索(国会図書館), for a row without ISBN
    enum class Nav { First, Prior, Next, Last };
    void NavigatorClick(Nav button);
    void NumberBoxEnter();            // Enter in the edit panel's 図書番号
    bool NumberBoxExit();             // leaving it; false when the row could not be written
    // The colour-code box is closed while the colour follows the location.
    void setColourByLocation(bool on);

    // Controls, for the tests that drive the page.
    QTabWidget* subPages() const { return m_sub; }
    QLineEdit* numberBox() const { return m_number; }
    QLineEdit* isbnBox() const { return m_isbn; }
    QLineEdit* dateBox() const { return m_date; }
    QLineEdit* countBox() const { return m_count; }
    QLineEdit* lookupCountBox() const { return m_lookupCount; }
    QComboBox* picker(int which) const;
    QCheckBox* noneBox(int which) const;
    QTableView* stagingGrid() const { return m_stagingGrid; }
    QTableView* lookupGrid() const { return m_lookupGrid; }
    TDataSet& stagingView() const { return *m_staging; }
    TDataSet& lookupView() const { return *m_lookup; }
    QLineEdit* editBox(const QString& column) const;
    void setSource(int index);
    int sourceIndex() const;
    bool isbnError() const { return m_isbnError; }
    QComboBox* codeList(const QString& column) const { return m_codeLists.value(column); }

signals:
    void manualRequested(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildEntryPage();
    QWidget* buildLookupPage();
    void fillPickers();
    void fillCodeLists();
    QWidget* nextBox(QWidget* from) const;
    void showCount();
    void showLookupCount();
    void reopenStaging();
    void reopenLookup(const QString& filter = QStringLiteral("yobi2=1"));
    bool postLookup();
    // Writes the look-up panel's edit. A value its column cannot take is
    // named, the sub-page shown as it stands with the focus on its box, and
    // false returned; so is any other failure when `tellFailures`.
    bool writeLookup(bool tellFailures);
    void showLookupAsItStands();
    void takeIsbn();

    TDM& m_dm;
    std::unique_ptr<TDataSet> m_staging;
    std::unique_ptr<TDataSet> m_lookup;
    QTabWidget* m_sub = nullptr;
    QLineEdit* m_date = nullptr;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_isbn = nullptr;
    QLineEdit* m_count = nullptr;
    QLineEdit* m_lookupCount = nullptr;
    QComboBox* m_pickers[3] = {};
    QCheckBox* m_none[3] = {};
    QTableView* m_stagingGrid = nullptr;
    QTableView* m_lookupGrid = nullptr;
    DataSetModel* m_stagingModel = nullptr;
    DataSetModel* m_lookupModel = nullptr;
    DataBinder* m_binder = nullptr;
    QList<QPair<QString, QLineEdit*>> m_editBoxes;
    QHash<QString, QComboBox*> m_codeLists;
    QList<QWidget*> m_enterOrder;
    QButtonGroup* m_sources = nullptr;

    bool m_numberStaged = false;
    bool m_isbnError = false;
    qint64 m_stagedId = -1;          // the row the next ISBN belongs to
    bool m_handlingIsbn = false;     // an ISBN is being taken (its focus moves are no leaving)
};
