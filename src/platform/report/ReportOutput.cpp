// Report's output: the template laid out into a Document, whole for
// prepare(), or in slices behind the preview for showReport(). Apart from
// Report.cpp, as the layout it drives reads the template through Report.h.
#include "platform/report/Report.h"

#include "platform/Dialogs.h"
#include "platform/report/Layout.h"
#include "platform/report/ReportPreview.h"

#include <QElapsedTimer>

namespace report {

std::shared_ptr<Document> Report::prepare()
{
    return Layout(*this).run();
}

namespace {
constexpr int kFirstRowsPerStep = 8;     // one record may fill pages (a title with all its borrowers)
Report::Pace g_pace;

// Lays out steps for about `ms` milliseconds; true once the document is complete.
bool layOutFor(Layout& layout, qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!layout.advance(g_pace.rowsPerStep))
        if (clock.elapsed() >= ms) return false;
    return true;
}

// The first stretch, up to wholeWithinMs. When the rows are counted in
// advance, the pace of the first page tells whether the whole can make it:
// if not (a hundred thousand pages), waiting longer shows nothing more.
bool layOutWhole(Layout& layout, const RowSource* rows)
{
    const qint64 total = rows ? rows->rowCount() : -1;
    const qint64 within = g_pace.wholeWithinMs * 1000000;
    QElapsedTimer clock;
    clock.start();
    while (!layout.advance(qMin(kFirstRowsPerStep, g_pace.rowsPerStep))) {
        const qint64 ns = clock.nsecsElapsed();
        if (ns >= within) return false;
        if (total > 0 && layout.finishedPages() > 0 && layout.rowsRead() > 0
            && double(ns) / layout.rowsRead() * total > within)
            return false;
    }
    return true;
}
} // namespace

void Report::setPace(const Pace& pace) { g_pace = pace; }

void Report::showReport(QWidget* parent)
{
    // A long document (a ledger of every book runs to ten thousand pages) is
    // shown from its first page on while the rest is laid out in slices
    // between the preview's events; a short one is shown complete.
    Layout layout(*this);
    std::shared_ptr<Document> doc = layout.start();
    bool complete = layOutWhole(layout, m_data.get());
    while (!complete && layout.finishedPages() == 0) complete = layOutFor(layout, g_pace.sliceMs);
    // The layout goes on between the user's actions, and a statement open
    // then would hold the shared file against the other workstations'
    // writes: a source that reads in slices finishes each before it hands
    // out its rows; any other reads its remaining rows now.
    if (!complete && m_data) m_data->readAll();
    ReportPreview preview(doc, parent);
    if (!complete)
        preview.follow([&layout] { return layOutFor(layout, g_pace.sliceMs); },
                       [&layout] { return layout.finishedPages(); });
    Dialogs::exec(&preview);
}

} // namespace report
