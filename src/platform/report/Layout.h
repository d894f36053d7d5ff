#pragma once
// Lays a report template out into a Document: bands in page flow (with
// columns, groups and page breaks) or records on a fixed label grid.
#include "platform/report/Document.h"
#include "platform/report/Expression.h"
#include "platform/report/Report.h"
#include "platform/report/TextMeasurer.h"

#include <QVector>
#include <memory>

namespace report {

class Layout {
public:
    explicit Layout(const Report& report);

    // In steps, so a long document can be shown while it grows:
    // start() gives the document (no page yet), each advance() lays out up
    // to `rows` more records and returns true once the last page is there
    // and every page count ([TOTALPAGES#]) is filled in.
    // `into`, when given, is emptied and laid out again (a reading started
    // over): the preview showing it keeps it.
    std::shared_ptr<Document> start(std::shared_ptr<Document> into = nullptr);
    bool advance(int rows);
    bool done() const { return m_done; }
    // Done because the rows ended on a failed read: the pages hold the rows
    // read, without the closing totals, which would count only those.
    bool cutShort() const { return m_cutShort; }
    // Ends the document at the rows laid out (a reading that failed): the
    // page being filled gets its footer, every page the page count.
    void abandon();
    // Records read so far.
    qint64 rowsRead() const { return m_rowsRead; }
    // Pages that will not change any more (all of them once done), except
    // for the page count, which they get when the layout is done.
    int finishedPages() const;

private:
    struct Object {
        const ReportObject* source = nullptr;
        Expression expr;
        int style = 0;
        int image = -1;
        TextMeasurer::Font* font = nullptr;
    };
    struct CompiledBand {
        const Band* band = nullptr;
        QVector<Object> objects;
        int group = -1;                     // scope of its aggregates; -1 the whole report
        // Per placement scratch: evaluated texts and heights of the objects.
        QVector<QString> texts;
        QVector<float> heights;
        QVector<bool> shown;
        double drawnBottom = 0;             // lowest edge of what it draws, under its height
        explicit operator bool() const { return band != nullptr; }
    };

    void compile(CompiledBand& out, const Band* band, int group);
    double measure(CompiledBand& b);
    void output(CompiledBand& b, double x, double y, double height);
    // One object of a measured band at its place on the page (y its top, h
    // its height), with the text it shows there.
    void putObject(CompiledBand& b, int i, double x, double y, double h, QString& text);
    void place(CompiledBand& b);
    // A band taller than a page's room: on from where it is, line by line,
    // over as many pages (or columns) as it takes.
    void placeSplit(CompiledBand& b, double height);
    // The room of the next column or page, under its headings.
    double freshRoom();
    void placeFixed(CompiledBand& b, double x, double y, double height = -1);
    void startPage();
    void endPage();
    void nextColumnOrPage();
    void beginFlow();
    void stepFlow(int rows);
    void runLabels();
    bool readRow(QVector<QVariant>& row);
    QString groupKey(int g, const QVector<QVariant>& row) const;
    void openGroup(int g);
    void openGroups(int from);
    void closeGroup(int g);
    void count(const QVector<QVariant>& row);
    const Aggregate& scope(const CompiledBand& b) const;
    void finish();

    const Report& m_report;
    std::shared_ptr<Document> m_doc;
    TextMeasurer m_measurer;
    Expression::Names m_names;
    QHash<QString, int> m_fieldIndex;
    int m_fieldCount = 0;               // a join may repeat names: more fields than index entries

    CompiledBand m_title, m_pageHeader, m_columnHeader, m_data, m_summary, m_pageFooter;
    QVector<CompiledBand> m_groupHeaders, m_groupFooters;
    QVector<Aggregate> m_groupAgg;
    Aggregate m_total;

    QVector<QVariant> m_row;                 // the current record
    QSizeF m_paper;
    int m_pageNo = 0;
    int m_column = 0;
    double m_y = 0;
    double m_columnTop = 0;
    double m_bottom = 0;
    bool m_pageHasBody = false;

    // The flow between steps.
    bool m_more = false;
    bool m_done = false;
    bool m_cutShort = false;
    qint64 m_rowsRead = 0;
    QVector<QString> m_keys, m_nextKeys;
    QVector<QVariant> m_next;
};

} // namespace report
