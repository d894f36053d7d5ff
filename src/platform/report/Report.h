#pragma once
// A report template written in code, laid out into a Document (pages of
// positioned items) and shown in the preview with print, PDF and
// spreadsheet-XML export. All positions and sizes are millimetres.
//
//   report::Report r;
//   r.page(report::A4).margins(20, 10, 19, 5);           // left, top, right, bottom
//   r.setVariable("meisyou", organisationName);
//   r.setData(std::make_shared<report::SqlRowSource>(std::move(query)));
//   auto& title = r.band(report::Band::ReportTitle, 16);
//   title.text(0, 0, 171, 8, "図　書　台　帳").name("memo_title").size(14).bold().center();
//   title.text(0, 9, 80, 5, "[meisyou]");
//   auto& head = r.band(report::Band::ColumnHeader, 6).everyPage();
//   head.text(0, 0, 20, 6, "登録番号").frame();
//   auto& row = r.band(report::Band::MasterData, 6).stretch();
//   row.text(0, 0, 20, 6, "[BOOK_ID]").frame().stretchToBand();
//   row.text(20, 0, 60, 6, "[syomei1]\n[syomei2]").frame().stretchToBand();
//   r.band(report::Band::Summary, 6).text(0, 0, 60, 6, "合計[COUNT]冊");
//   r.band(report::Band::PageFooter, 6).text(0, 0, 171, 6, "[PAGE#] of [TOTALPAGES#]").right();
//   r.find("memo_title")->setText("図　書　台　帳（登録番号指定）");
//   r.showReport(this);
//
// Flow: the title on the first page; the page header on every page; the
// column header once or on every page; then per record its group headers,
// the data band and, after a group's last record, its footers; the summary
// after the last record; the page footer at the bottom of every page. A
// band that does not fit in what is left of the page (or column) starts the
// next column or page. Pages are never scaled: what is laid out at 10 mm
// prints at 10 mm.
#include "platform/report/Band.h"
#include "platform/report/Document.h"
#include "platform/report/RowSource.h"

#include <QHash>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

class QSqlQuery;
class QWidget;

namespace report {

// Paper sizes in mm, portrait; Report::landscape() turns them.
inline constexpr QSizeF A4(210, 297);
inline constexpr QSizeF A5(148, 210);

class Report {
public:
    Report();
    ~Report();
    Q_DISABLE_COPY(Report)

    // --- Page -----------------------------------------------------------------
    Report& page(QSizeF paperMm);                 // A4, A5 or any size such as {91, 55}
    Report& landscape(bool on = true);            // the longer side across
    Report& margins(double left, double top, double right, double bottom);   // may be negative
    Report& margins(double all) { return margins(all, all, all, all); }
    // Several columns of the given width, filled down the first, then the next.
    Report& columns(int count, double widthMm);
    // Label sheet: a fixed grid of cells of cellW x cellH, one record per cell,
    // record i at page i / (rows*cols), column (i mod rows*cols) / rows, row
    // i mod rows. Only the MasterData band prints; its objects are placed
    // relative to the cell. Nothing reflows.
    Report& labels(int cols, int rows, double cellWMm, double cellHMm);
    Report& setTitle(const QString& title);       // document title of the PDF

    // --- Bands ----------------------------------------------------------------
    // One band per type (asking again returns the same band); for groups use
    // groupHeader/groupFooter.
    Band& band(Band::Type type, double heightMm);
    // Group on a field (or on a computed key); groups nest in the order their
    // headers are declared, outermost first. The footer belongs to the header
    // with the same field.
    Band& groupHeader(const QString& field, double heightMm);
    Band& groupHeader(TextFn key, double heightMm);
    Band& groupFooter(const QString& field, double heightMm);

    // --- Data -----------------------------------------------------------------
    // Rows of the data band. Without a source the data band prints once.
    Report& setData(std::shared_ptr<RowSource> rows);
    Report& setData(QSqlQuery query);             // an executed query
    // A value templates print as "[name]", such as the organisation name "meisyou".
    Report& setVariable(const QString& name, const QString& value);
    QString variable(const QString& name) const { return m_variables.value(name); }

    // --- Objects found by name ---------------------------------------------------
    ReportObject* find(const QString& name) const;

    // --- Output -------------------------------------------------------------------
    // Lays the report out into pages.
    std::shared_ptr<Document> prepare();
    // Prepares the report and shows it in the preview (modal through Dialogs::exec).
    void showReport(QWidget* parent = nullptr);
    // How showReport lays out: a document done within wholeWithinMs is shown
    // complete, a longer one from its first page on, the rest in slices of
    // sliceMs between the preview's events, rowsPerStep records at a time.
    // Tests shorten it to see documents shown while they are laid out.
    struct Pace {
        qint64 wholeWithinMs = 400;
        qint64 sliceMs = 40;
        int rowsPerStep = 64;
    };
    static void setPace(const Pace& pace);

    // For the layout.
    struct Group {
        QString field;
        TextFn key;
        std::unique_ptr<Band> header;
        std::unique_ptr<Band> footer;
    };
    QSizeF paperSize() const;                     // as the paper lies
    double marginLeft() const { return m_margins[0]; }
    double marginTop() const { return m_margins[1]; }
    double marginRight() const { return m_margins[2]; }
    double marginBottom() const { return m_margins[3]; }
    int columnCount() const { return m_columns; }
    double columnWidth() const { return m_columnWidth; }
    bool isLabelSheet() const { return m_labelCols > 0; }
    int labelCols() const { return m_labelCols; }
    int labelRows() const { return m_labelRows; }
    QSizeF labelCell() const { return m_labelCell; }
    Band* bandOf(Band::Type type) const;
    const std::vector<Group>& groups() const { return m_groups; }
    RowSource* data() const { return m_data.get(); }
    const QHash<QString, QString>& variables() const { return m_variables; }
    QString title() const { return m_title; }

private:
    Group& groupFor(const QString& field);

    QSizeF m_paper = A4;
    bool m_landscape = false;
    double m_margins[4] = {10, 10, 10, 10};
    int m_columns = 1;
    double m_columnWidth = 0;
    int m_labelCols = 0;
    int m_labelRows = 0;
    QSizeF m_labelCell;
    QString m_title;
    std::unique_ptr<Band> m_bands[Band::PageFooter + 1];
    std::vector<Group> m_groups;
    std::shared_ptr<RowSource> m_data;
    QHash<QString, QString> m_variables;
};

} // namespace report
