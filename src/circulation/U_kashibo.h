#pragma once
// The lending register editor: every loan newest first, open-loan filter,
// searches by book or user number, corrections of the flag and dates,
// deletions, export; a change rebuilds the register's consistency on close.
#include <QDialog>
#include <functional>
#include <memory>

class QButtonGroup;
class QLineEdit;
class QTableView;
class TDM;
class TDataSet;
class KashiboModel;

class Tkashibo : public QDialog {
    Q_OBJECT
public:
    // Makes the consistency rebuild window; set by whoever opens the editor so
    // that the register does not depend on the year-end unit.
    using RebuildFactory = std::function<QDialog*(TDM& dm, QWidget* parent)>;

    explicit Tkashibo(TDM& dm, QWidget* parent = nullptr);
    ~Tkashibo() override;

    void setRebuild(RebuildFactory factory) { m_rebuild = std::move(factory); }

    enum class Nav { First, Prior, Next, Last, Delete, Cancel };

    TDataSet* list() const { return m_list.get(); }
    QTableView* grid() const { return m_grid; }
    QButtonGroup* onLoanOnly() const { return m_onLoan; }   // 0 "する", 1 "しない"
    QLineEdit* bookSearch() const { return m_bookSearch; }
    QLineEdit* userSearch() const { return m_userSearch; }
    // A loan written or deleted through the list, or a row's change not yet written.
    bool changed() const;

    void FormActivate();
    void OnLoanClick();
    void BookSearchEnter();
    void UserSearchEnter();
    void ClearClick();
    void PeriodDeleteClick();
    void OrphanDeleteClick();
    void ExcelClick();
    void CsvClick();
    void PrintClick();
    void NavigatorClick(Nav button);
    // Corrects the flag or a date of the loan in a list row; the row's
    // changes are written when the user leaves it (or the window), or
    // dropped by ✕.
    bool EditCell(int row, const QString& field, const QVariant& value);
    // Deletes the loan of a list row after the list's question.
    bool DeleteRow(int row);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void reload(const QString& where = {}, const QVariantList& values = {});
    // Writes the changes held for the row being edited; false when the
    // database refused them (said, and still held).
    bool writePending();
    bool onHeldRow() const;
    // Moves to the loan after the list was read anew, looked for near the
    // row it was on first.
    bool findAgain(const QVariant& id, int near);
    void editAgain(int row, const QString& field, const QString& text);
    QWidget* buildNavigator();
    void showCurrentRow();

    TDM& m_dm;
    std::unique_ptr<TDataSet> m_list;
    KashiboModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    QButtonGroup* m_onLoan = nullptr;
    QLineEdit* m_bookSearch = nullptr;
    QLineEdit* m_userSearch = nullptr;
    QString m_where;
    QVariantList m_whereValues;
    RebuildFactory m_rebuild;
    bool m_changed = false;
    bool m_shown = false;
};
