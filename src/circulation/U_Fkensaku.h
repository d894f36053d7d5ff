#pragma once
// Book search: finds books by free words, readings, book number, ISBN or
// publisher/title/author, shows loan and reservation state of each hit,
// prints or exports the list and opens the reservation window for a book.
#include <QDialog>
#include <QVariantMap>
#include <memory>

class DataSetModel;
class QLabel;
class QLineEdit;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class TDataSet;
class TDM;
namespace report {
class Report;
}

class TFkensaku : public QDialog {
    Q_OBJECT
public:
    enum Kind { Normal, Reading, BookNumber, IsbnCode, PublisherTitleAuthor };

    explicit TFkensaku(TDM& dm, QWidget* parent = nullptr);
    ~TFkensaku() override;

    // Search boxes.
    QLineEdit* Edit1() const { return m_words; }          // 通常検索
    QLineEdit* Edit2() const { return m_titleReading; }   // フリガナ: 書名
    QLineEdit* Edit3() const { return m_authorReading; }  // フリガナ: 著者
    QLineEdit* Edit4() const { return m_bookNumber; }     // 図書番号検索
    QLineEdit* Edit5() const { return m_isbn; }           // ISBN検索
    QLineEdit* Edit6() const { return m_title; }          // 書　名
    QLineEdit* Edit7() const { return m_author; }         // 著者名
    QLineEdit* Edit8() const { return m_publisher; }      // 出版社
    QPushButton* reserveButton() const { return m_reserve; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* excelButton() const { return m_excel; }
    QPushButton* rakutenButton() const { return m_rakuten; }
    QTableView* DBGrid1() const { return m_grid; }
    DataSetModel* model() const { return m_model; }
    TDataSet* Query1() const { return m_query.get(); }
    QTabWidget* pages() const { return m_pages; }
    QLabel* footer() const { return m_count; }
    QWidget* entryPanel() const;
    Kind kind() const { return m_kind; }

    void RadioGroup1Click(Kind kind);
    void Edit1Enter();
    void ReadingEnter(bool inTitleBox);
    void Edit4Enter();
    void Edit5Enter();
    void SearchRunClick();      // 検索実行
    void ReserveClick();        // 予　約
    void PrintClick();          // 一覧印刷
    void ExcelClick();          // エクセル出力
    void RakutenClick();        // 楽天URL
    void DBGrid1TitleClick(int column);

    // The list report over the current result (the print previews it).
    void buildListReport(report::Report& report);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTop();
    QWidget* buildListPage();
    QWidget* buildDetailPage();
    void defineResult();
    // Runs the statement head + condition with the values; returns false on a database error.
    bool runSearch(const QString& condition, const QVariantMap& values);
    bool openResult();
    void commonEnd();
    void enableOutputs();
    void showCurrent();

    TDM& m_dm;
    std::unique_ptr<TDataSet> m_query;
    DataSetModel* m_model = nullptr;
    Kind m_kind = Normal;
    QString m_condition;
    QVariantMap m_values;

    QRadioButton* m_kinds[5] = {};
    QStackedWidget* m_entries = nullptr;
    QLineEdit* m_words = nullptr;
    QLineEdit* m_titleReading = nullptr;
    QLineEdit* m_authorReading = nullptr;
    QLineEdit* m_bookNumber = nullptr;
    QLineEdit* m_isbn = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_author = nullptr;
    QLineEdit* m_publisher = nullptr;
    QPushButton* m_reserve = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_excel = nullptr;
    QPushButton* m_rakuten = nullptr;
    QTabWidget* m_pages = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* m_count = nullptr;
    QList<QPair<QString, QLineEdit*>> m_details;
    QCheckBox* m_kintai = nullptr;
    QCheckBox* m_haiki = nullptr;
};
