// Report's output: the template laid out into a Document, whole for
// prepare(), or in slices behind the preview for showReport(). Apart from
// Report.cpp, as the layout it drives reads the template through Report.h.
#include "platform/report/Report.h"

#include "platform/Dialogs.h"
#include "platform/report/Layout.h"
#include "platform/report/ReportPreview.h"

#include "platform/Sql.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace report {

namespace {
constexpr int kFirstRowsPerStep = 8;     // one record may fill pages (a title with all its borrowers)
// Readings started over when another workstation committed in between; a
// library that keeps changing beyond that gets its document with a notice.
constexpr int kReadingsAgain = 3;
Report::Pace g_pace;

// A layout that is started again from the first row when its rows turn out
// not to be one state of the library (another workstation committed between
// two slices), into the same document.
class Run {
public:
    explicit Run(const Report& report) : m_report(report), m_layout(std::make_unique<Layout>(report))
    {
        m_doc = m_layout->start();
        settle();
    }
    const std::shared_ptr<Document>& document() const { return m_doc; }
    Layout& layout() { return *m_layout; }

    // Lays out up to `rows` more records; true once the document is complete.
    bool advance(int rows)
    {
        if (m_failed) return true;
        try {
            const bool done = m_layout->advance(rows);
            if (!settle()) return false;
            if (done && m_layout->cutShort()) cutShort();
            return done;
        } catch (const Sql::Error& e) {
            // Reading again from the start failed (the file busy past its
            // timeout), between the preview's events where no window that ran
            // the report is there to catch it: the document ends as it is,
            // and the failure is shown once the step has returned.
            m_failed = true;
            m_layout->abandon();
            cutShort();
            const QString message = e.message();
            QTimer::singleShot(0, qApp, [message] { Dialogs::error(message); });
            return true;
        }
    }

private:
    // The rows could not be read to their end (another workstation held the
    // file past the time-out): the pages are those read, and the preview
    // says so above them rather than show the totals of a part as the whole.
    void cutShort()
    {
        const QString text = QStringLiteral("データを最後まで読み込めなかったため、この帳票は途中までです。"
                                            "印刷と出力はできません。しばらくしてから、もう一度作成してください。");
        m_doc->setNotice(m_doc->notice().isEmpty() ? text : m_doc->notice() + u'\n' + text);
        m_doc->setIncomplete(true);
    }

    // False when the layout was started again.
    bool settle()
    {
        RowSource* rows = m_report.data();
        if (m_gaveUp || !rows || !rows->changed()) return true;
        if (m_again < kReadingsAgain) {
            ++m_again;
            m_layout = std::make_unique<Layout>(m_report);
            m_layout->start(m_doc);
            return false;
        }
        // Still changing: the rows are read on as they come, and the preview
        // says so rather than show mixed figures as if they were one reading.
        m_gaveUp = true;
        m_doc->setNotice(QStringLiteral("作成中に他の場所でデータが変更されました。"
                                        "数字が食い違っているおそれがあります。もう一度作成してください。"));
        return true;
    }

    const Report& m_report;
    std::unique_ptr<Layout> m_layout;
    std::shared_ptr<Document> m_doc;
    int m_again = 0;
    bool m_gaveUp = false;
    bool m_failed = false;
};

// Lays out steps for about `ms` milliseconds; true once the document is complete.
bool layOutFor(Run& run, qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!run.advance(g_pace.rowsPerStep))
        if (clock.elapsed() >= ms) return false;
    return true;
}

// The first stretch, up to wholeWithinMs. When the rows are counted in
// advance, the pace of the first page tells whether the whole can make it:
// if not (a hundred thousand pages), waiting longer shows nothing more.
bool layOutWhole(Run& run, const RowSource* rows)
{
    const qint64 total = rows ? rows->rowCount() : -1;
    const qint64 within = g_pace.wholeWithinMs * 1000000;
    QElapsedTimer clock;
    clock.start();
    while (!run.advance(qMin(kFirstRowsPerStep, g_pace.rowsPerStep))) {
        const qint64 ns = clock.nsecsElapsed();
        if (ns >= within) return false;
        const Layout& layout = run.layout();
        if (total > 0 && layout.finishedPages() > 0 && layout.rowsRead() > 0
            && double(ns) / layout.rowsRead() * total > within)
            return false;
    }
    return true;
}
} // namespace

std::shared_ptr<Document> Report::prepare()
{
    Run run(*this);
    while (!run.advance(1 << 30)) {}
    return run.document();
}

void Report::setPace(const Pace& pace) { g_pace = pace; }

void Report::showReport(QWidget* parent)
{
    // A long document (a ledger of every book runs to ten thousand pages) is
    // shown from its first page on while the rest is laid out in slices
    // between the preview's events; a short one is shown complete.
    Run run(*this);
    std::shared_ptr<Document> doc = run.document();
    bool complete = layOutWhole(run, m_data.get());
    while (!complete && run.layout().finishedPages() == 0) complete = layOutFor(run, g_pace.sliceMs);
    // The layout goes on between the user's actions, and a statement open
    // then would hold the shared file against the other workstations'
    // writes: a source that reads in slices finishes each before it hands
    // out its rows; any other reads its remaining rows now.
    if (!complete && m_data) m_data->readAll();
    ReportPreview preview(doc, parent);
    if (!complete)
        preview.follow([&run] { return layOutFor(run, g_pace.sliceMs); },
                       [&run] { return run.layout().finishedPages(); });
    Dialogs::exec(&preview);
}

} // namespace report
