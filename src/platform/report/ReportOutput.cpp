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
constexpr int kRowsPerStep = 64;
constexpr int kFirstRowsPerStep = 8;     // one record may fill pages (a title with all its borrowers)
constexpr qint64 kWholeWithinMs = 400;   // a document laid out sooner is shown complete
constexpr qint64 kSliceMs = 40;          // then the preview answers between slices

// Lays out steps for about `ms` milliseconds; true once the document is complete.
bool layOutFor(Layout& layout, qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!layout.advance(kRowsPerStep))
        if (clock.elapsed() >= ms) return false;
    return true;
}

// The first stretch, up to kWholeWithinMs. When the rows are counted in
// advance, the pace of the first page tells whether the whole can make it:
// if not (a hundred thousand pages), waiting longer shows nothing more.
bool layOutWhole(Layout& layout, const RowSource* rows)
{
    const qint64 total = rows ? rows->rowCount() : -1;
    QElapsedTimer clock;
    clock.start();
    while (!layout.advance(kFirstRowsPerStep)) {
        const qint64 ns = clock.nsecsElapsed();
        if (ns >= kWholeWithinMs * 1000000) return false;
        if (total > 0 && layout.finishedPages() > 0 && layout.rowsRead() > 0
            && double(ns) / layout.rowsRead() * total > kWholeWithinMs * 1e6)
            return false;
    }
    return true;
}
} // namespace

void Report::showReport(QWidget* parent)
{
    // A long document (a ledger of every book runs to ten thousand pages) is
    // shown from its first page on while the rest is laid out in slices
    // between the preview's events; a short one is shown complete.
    Layout layout(*this);
    std::shared_ptr<Document> doc = layout.start();
    bool complete = layOutWhole(layout, m_data.get());
    while (!complete && layout.finishedPages() == 0) complete = layOutFor(layout, kSliceMs);
    // The rest is read before the preview is shown: the layout goes on
    // between the user's actions, and a statement open then would hold the
    // shared file against the other workstations' writes.
    if (!complete && m_data) m_data->readAll();
    ReportPreview preview(doc, parent);
    if (!complete)
        preview.follow([&layout] { return layOutFor(layout, kSliceMs); }, [&layout] { return layout.finishedPages(); });
    Dialogs::exec(&preview);
}

} // namespace report
