/*
 * Lays a Report out into a Document. start compiles every band: expressions, styles and pictures
 * go into the document, and sum slots into m_names. It then lays out a label sheet whole, or reads
 * the first row and opens the first page. advance then places rows in chunks through stepFlow,
 * which closes and reopens groups when their keys change, and ends with the summary and the last
 * footer. m_y, m_bottom, m_column, m_columnTop, m_pageNo and m_pageHasBody describe the page being
 * filled. measure has to run on a band before output or putObject, because those draw the texts,
 * heights and visibility that measure leaves in the band.
 */
#include "platform/report/Layout.h"

#include "platform/report/Code39.h"

#include <QRegularExpression>

namespace report {

namespace {
// Tolerance for comparing millimetre positions, so a band that ends exactly at the bottom still
// counts as fitting.
constexpr double kEps = 1e-6;

// Width of a Code 39 symbol in narrow units: start, data and stop
// characters of 13 units each, less the last gap.
int code39Modules(const QString& data)
{
    static const QRegularExpression valid(QStringLiteral("^[0-9A-Z\\-. $/+%]+$"));
    // Empty data, or data with any character outside this set, gives 0, and putObject then drops
    // the barcode. "123" gives (3+2)*13-1 = 64 units.
    if (!valid.match(data).hasMatch()) return 0;
    return int(data.size() + 2) * 13 - 1;
}
} // namespace

Layout::Layout(const Report& report) : m_report(report) {}

// Compiling adds sum slots to m_names as it meets them. start sizes the aggregates only after all
// bands are compiled.
void Layout::compile(CompiledBand& out, const Band* band, int group)
{
    out.band = band;
    out.group = group;
    if (!band) return;
    for (const auto& o : band->objects()) {
        Object c;
        c.source = o.get();
        c.expr = Expression::compile(o->text(), m_names);
        c.style = m_doc->addStyle(o->style());
        if (o->kind() == ReportObject::Kind::Text || o->kind() == ReportObject::Kind::Barcode)
            c.font = &m_measurer.font(o->style().font);
        if (o->kind() == ReportObject::Kind::Picture && !o->picture().isNull())
            c.image = m_doc->addImage(o->picture());
        out.objects.push_back(std::move(c));
    }
    // Parallel to objects. Each measure overwrites these for the row being placed.
    out.texts.resize(out.objects.size());
    out.heights.resize(out.objects.size());
    out.shown.resize(out.objects.size());
}

const Aggregate& Layout::scope(const CompiledBand& b) const
{
    // Group bands read their own group's running aggregate. Bands with group -1 read the whole
    // report's.
    return b.group >= 0 ? m_groupAgg.at(b.group) : m_total;
}

double Layout::measure(CompiledBand& b)
{
    const Record record(&m_fieldIndex, &m_row, &m_report.variables());
    const Aggregate& agg = scope(b);
    double height = b.band->height();
    for (int i = 0; i < b.objects.size(); ++i) {
        const Object& o = b.objects.at(i);
        const ReportObject& src = *o.source;
        const QRectF r = src.geometry();
        // Hidden objects are skipped below but keep their designed height.
        b.shown[i] = src.isVisible() && (!src.condition() || src.condition()(record));
        b.heights[i] = float(r.height());
        if (!b.shown[i]) continue;
        const auto kind = src.kind();
        if (kind != ReportObject::Kind::Text && kind != ReportObject::Kind::Barcode) continue;
        // An object's text function, if it has one, takes the place of its compiled expression.
        const QString raw = src.textFn() ? src.textFn()(record) : o.expr.evaluate(m_row, agg);
        if (kind == ReportObject::Kind::Barcode) {
            b.texts[i] = raw;
            continue;
        }
        const Style& st = src.style();
        const bool turned = st.rotation == 90 || st.rotation == 270;
        int lines;
        // Wrapping width is the box width less the inset on both sides, or the box height for
        // turned text. wrap writes the wrapped text into texts[i] and returns its line count.
        if (src.wordWrap())
            lines = TextMeasurer::wrap(*o.font, st.letterSpacing, raw,
                                       (turned ? r.height() : r.width()) - 2 * kTextInset, b.texts[i]);
        else {
            b.texts[i] = raw;
            // "a\nb" counts 2 lines.
            lines = int(raw.count(u'\n')) + 1;
        }
        // Only stretching bands grow, and turned text never grows them. Example: 3 lines of 4.2 mm
        // in a 5 mm box need 12.6 mm; a box at y 2 makes the band at least 14.6 mm.
        if (b.band->stretches() && !turned) {
            const double needed = lines * o.font->lineHeight();
            if (needed > r.height()) b.heights[i] = float(needed);
            height = qMax(height, r.y() + b.heights[i]);
        }
    }
    // The lowest point actually drawn. An object that stretches to the band reaches the full
    // height. place tests the fit with this, not with the band's height.
    b.drawnBottom = 0;
    for (int i = 0; i < b.objects.size(); ++i) {
        if (!b.shown[i]) continue;
        const ReportObject& src = *b.objects.at(i).source;
        b.drawnBottom = qMax(b.drawnBottom, src.stretchesToBand() ? height : src.geometry().y() + b.heights[i]);
    }
    return height;
}

void Layout::output(CompiledBand& b, double x, double y, double height)
{
    for (int i = 0; i < b.objects.size(); ++i) {
        if (!b.shown[i]) continue;
        const ReportObject& src = *b.objects.at(i).source;
        const QRectF r = src.geometry();
        // Objects that stretch to the band run from their top down to the band's bottom.
        putObject(b, i, x, y + r.y(), src.stretchesToBand() ? height - r.y() : b.heights[i], b.texts[i]);
    }
}

void Layout::putObject(CompiledBand& b, int i, double x, double y, double h, QString& text)
{
    Page& page = m_doc->lastPage();
    const Object& o = b.objects.at(i);
    const ReportObject& src = *o.source;
    const QRectF r = src.geometry();
    Item it;
    it.style = quint16(o.style);
    it.x = float(x + r.x());
    it.y = float(y);
    it.w = float(r.width());
    it.h = float(h);
    switch (src.kind()) {
    case ReportObject::Kind::Text: {
        const Style& st = src.style();
        // An empty text with no frame and no background draws nothing, so no item is added.
        if (text.isEmpty() && !st.frame && !st.background.isValid()) return;
        it.kind = Item::Text;
        // The page number is known here, so it replaces its mark in the caller's string itself.
        if (o.expr.usesPage()) text.replace(Expression::kPage, QString::number(m_pageNo));
        it.offset = quint32(page.chars.size());
        it.length = quint32(text.size());
        page.chars += text;
        break;
    }
    case ReportObject::Kind::Barcode: {
        // The barcode's width comes from its module count times the narrow bar width, not from its
        // box.
        const int modules = code39Modules(text);
        if (!modules) return;
        it.kind = Item::Barcode;
        it.w = float(modules * src.style().module);
        it.offset = quint32(page.chars.size());
        it.length = quint32(text.size());
        page.chars += text;
        break;
    }
    case ReportObject::Kind::Line:
        it.kind = Item::Line;
        // A line keeps its designed height, so its end point does not move when the band
        // stretches.
        it.h = float(r.height());
        break;
    case ReportObject::Kind::Rect:
        it.kind = Item::Rect;
        break;
    case ReportObject::Kind::Picture:
        // A picture that was null when compiled draws nothing.
        if (o.image < 0) return;
        it.kind = Item::Picture;
        it.offset = quint32(o.image);
        break;
    }
    page.items.push_back(it);
}

void Layout::placeFixed(CompiledBand& b, double x, double y, double height)
{
    // The measured height advances m_y even when a fixed height is given, as it is for the page
    // footer.
    const double h = measure(b);
    output(b, x, y, height < 0 ? h : height);
    m_y = y + h;
}

void Layout::place(CompiledBand& b)
{
    if (!b) return;
    const double h = measure(b);
    // A band fits when what it draws fits: the blank below a closing line
    // must not push that line alone onto a page of headings. One that fits
    // no page (a title with six hundred borrowers, a long description)
    // goes on over the next pages rather than off the sheet.
    if (m_y + b.drawnBottom > m_bottom + kEps) {
        // A band is split only when it stretches and its drawn part would not fit even at the top
        // of a new column or page.
        if (b.band->stretches() && b.drawnBottom > freshRoom() + kEps) {
            placeSplit(b, h);
            return;
        }
        // Moving on only from a page that has body bands. A band too tall for an empty page is
        // placed there anyway.
        if (m_pageHasBody) nextColumnOrPage();
    }
    const double x = m_report.marginLeft() + m_column * m_report.columnWidth();
    output(b, x, m_y, h);
    m_y += h;
    m_pageHasBody = true;
}

double Layout::freshRoom()
{
    // A further column starts at the same top as this one. A new page measures its headers again.
    // The title is left out because it appears on the first page only.
    if (m_column + 1 < m_report.columnCount()) return m_bottom - m_columnTop;
    double top = m_report.marginTop();
    if (m_pageHeader) top += measure(m_pageHeader);
    if (m_columnHeader && m_columnHeader.band->onEveryPage()) top += measure(m_columnHeader);
    return m_bottom - top;
}

void Layout::placeSplit(CompiledBand& b, double height)
{
    // Each object goes on from where the last piece left it: a text with
    // its next line, anything else whole. A piece takes, from every object,
    // what ends within the room left; the next piece starts at the highest
    // thing not placed, so that what is beside one another stays so. Frames
    // that grow with the band are drawn around every piece of it.
    struct Part {
        QStringList lines;     // a text of several lines, placed line by line
        double lineHeight = 0;
        int next = 0;          // its first line not placed
        bool done = false;     // placed whole (frames growing with the band go on)
        double top(const QRectF& r) const { return r.y() + next * lineHeight; }
    };
    const int n = int(b.objects.size());
    // One Part per object tracks how much of that object is placed. Hidden objects count as done
    // from the start.
    QVector<Part> parts(n);
    for (int i = 0; i < n; ++i) {
        const ReportObject& src = *b.objects.at(i).source;
        const int rotation = src.style().rotation;
        if (!b.shown[i]) parts[i].done = true;
        else if (src.kind() == ReportObject::Kind::Text && rotation != 90 && rotation != 270
                 && b.texts[i].contains(u'\n')) {
            // Only unturned texts of several lines are cut line by line. Everything else goes into
            // a piece whole.
            parts[i].lines = b.texts[i].split(u'\n');
            parts[i].lineHeight = b.objects.at(i).font->lineHeight();
        }
    }
    const double fresh = freshRoom();
    struct Placed {
        bool in = false;
        double y = 0, h = 0;   // from the piece's top
        QString text;
    };
    QVector<Placed> piece(n);
    double top = 0;      // where the piece starts, from the band's top
    bool force = false;  // nothing fits an empty page: something is placed all the same
    for (;;) {
        // cut is the band-relative depth that this piece may reach. With top 20 and room 30, cut
        // is 50, and a line ending at 50 still fits.
        const double room = m_bottom - m_y;
        const double cut = top + room;
        bool any = false;
        double bottom = top;
        for (int i = 0; i < n; ++i) {
            Placed& p = piece[i];
            p = Placed{};
            Part& part = parts[i];
            if (part.done) continue;
            const QRectF r = b.objects.at(i).source->geometry();
            if (!part.lines.isEmpty()) {
                int k = part.next;
                while (k < part.lines.size() && r.y() + (k + 1) * part.lineHeight <= cut + kEps) ++k;
                // When forced, at least one line goes on even though it overflows.
                if (k == part.next && force) ++k;
                if (k == part.next) continue;
                const double from = part.top(r);
                p = Placed{true, from - top, (k - part.next) * part.lineHeight,
                           part.lines.mid(part.next, k - part.next).join(u'\n')};
                part.next = k;
                if (k == part.lines.size()) {
                    // The last line: the rest of its box, as far as the room goes.
                    p.h = qMax(p.h, qMin(r.y() + b.heights[i], cut) - from);
                    part.done = true;
                }
            } else {
                // Negative heights count as zero.
                const double lowest = r.y() + qMax(double(b.heights[i]), 0.0);
                const bool fits = lowest <= cut + kEps;
                // Taller than any page: placed where it starts, as before.
                const bool never = lowest - r.y() > fresh + kEps && r.y() < cut;
                if (!fits && !never && !force) continue;
                p = Placed{true, r.y() - top, b.heights[i], b.texts[i]};
                part.done = true;
            }
            any = true;
            bottom = qMax(bottom, top + p.y + p.h);
        }
        if (!any) {
            // Not even a line in what is left here.
            if (m_pageHasBody) nextColumnOrPage();
            else force = true;
            continue;
        }
        force = false;
        // The next piece starts at the highest thing not yet placed, or at the band's height when
        // everything is placed.
        double next = height;
        for (int i = 0; i < n; ++i)
            if (!parts[i].done) next = qMin(next, parts[i].top(b.objects.at(i).source->geometry()));
        const bool last = next >= height;
        // The last piece reaches the band's full height. Earlier pieces end at the lowest thing
        // they hold.
        const double pieceHeight = last ? qMax(height, bottom) - top : bottom - top;
        const double x = m_report.marginLeft() + m_column * m_report.columnWidth();
        for (int i = 0; i < n; ++i) {
            const ReportObject& src = *b.objects.at(i).source;
            if (!b.shown[i]) continue;
            Placed& p = piece[i];
            if (src.stretchesToBand()) {
                // Its frame around every piece from the one it starts in.
                const double from = qMax(src.geometry().y() - top, 0.0);
                // A stretching frame whose top lies below this piece waits for a later piece.
                if (from >= pieceHeight) continue;
                p.y = from;
                p.h = pieceHeight - from;
            } else if (!p.in) {
                continue;
            }
            putObject(b, i, x, m_y + p.y, p.h, p.text);
        }
        m_y += pieceHeight;
        m_pageHasBody = true;
        if (last) return;
        nextColumnOrPage();
        // Whatever lies wholly above next is already done.
        top = next;
    }
}

void Layout::startPage()
{
    // A page takes about as many items and characters as the one before:
    // room for them up front saves growing both buffers step by step.
    const qsizetype items = m_doc->pageCount() ? m_doc->lastPage().items.size() : 0;
    const qsizetype chars = m_doc->pageCount() ? m_doc->lastPage().chars.size() : 0;
    Page& page = m_doc->newPage();
    page.items.reserve(items);
    page.chars.reserve(chars);
    // Counted here, so the first page is 1.
    ++m_pageNo;
    m_column = 0;
    m_pageHasBody = false;
    m_y = m_report.marginTop();
    // The footer uses its designed height, not a measured one, and the body stops above it.
    m_bottom = m_paper.height() - m_report.marginBottom() - (m_pageFooter ? m_pageFooter.band->height() : 0);
    const double x = m_report.marginLeft();
    if (m_pageNo == 1 && m_title) placeFixed(m_title, x, m_y);
    if (m_pageHeader) placeFixed(m_pageHeader, x, m_y);
    if (m_columnHeader && (m_pageNo == 1 || m_columnHeader.band->onEveryPage())) placeFixed(m_columnHeader, x, m_y);
    // Every column's body starts here, below the headers.
    m_columnTop = m_y;
}

void Layout::endPage()
{
    if (!m_pageFooter) return;
    const double h = m_pageFooter.band->height();
    // The footer is fixed just above the bottom margin, however far the body reached.
    placeFixed(m_pageFooter, m_report.marginLeft(), m_paper.height() - m_report.marginBottom() - h, h);
}

void Layout::nextColumnOrPage()
{
    if (m_column + 1 < m_report.columnCount()) {
        ++m_column;
        // The next column starts again at the top of the body, below the headers.
        m_y = m_columnTop;
        return;
    }
    endPage();
    startPage();
}

bool Layout::readRow(QVector<QVariant>& row)
{
    RowSource* src = m_report.data();
    const int n = m_fieldCount;
    row.resize(n);
    // m_fieldCount values from the source's current row. The method always returns true.
    for (int i = 0; i < n; ++i) row[i] = src->value(i);
    ++m_rowsRead;
    return true;
}

QString Layout::groupKey(int g, const QVector<QVariant>& row) const
{
    const Report::Group& group = m_report.groups().at(g);
    // A key function wins. Otherwise the formatted field value is the key; a missing field gives
    // "", so every row falls in one group.
    if (group.key) return group.key(Record(&m_fieldIndex, &row, &m_report.variables()));
    const int field = m_fieldIndex.value(group.field.toLower(), -1);
    return field >= 0 && field < row.size() ? Record::format(row.at(field)) : QString();
}

void Layout::count(const QVector<QVariant>& row)
{
    auto add = [&row, this](Aggregate& a) {
        ++a.count;
        // A field position past the row reads as an invalid value, which adds 0.
        for (int s = 0; s < m_names.sumFields.size(); ++s) a.sums[s] += row.value(m_names.sumFields.at(s)).toDouble();
    };
    add(m_total);
    for (Aggregate& a : m_groupAgg) add(a);
}

void Layout::openGroup(int g)
{
    // Reset when the group opens, so its footer sums only the group's own rows.
    m_groupAgg[g] = Aggregate{0, QVector<double>(m_names.sumFields.size(), 0.0)};
    place(m_groupHeaders[g]);
}

void Layout::openGroups(int from)
{
    // A group that starts a new page takes the headers of the groups around
    // it that open with it onto that page.
    for (int g = from; g < m_groupHeaders.size(); ++g) {
        const CompiledBand& header = m_groupHeaders.at(g);
        // Only one page break, however many of the opening headers ask for one.
        if (header && header.band->startsNewPage() && m_pageHasBody) {
            endPage();
            startPage();
            break;
        }
    }
    for (int g = from; g < m_groupHeaders.size(); ++g) openGroup(g);
}

void Layout::closeGroup(int g)
{
    place(m_groupFooters[g]);
}

void Layout::beginFlow()
{
    RowSource* src = m_report.data();
    // With no source the flow still runs once: one data band over an empty row, then the summary.
    m_more = src ? src->first() : true;
    const int groups = int(m_report.groups().size());
    if (src && m_more) readRow(m_row);
    startPage();
    // The source failed before giving any row. The page is finished as it is and nothing more is
    // laid out.
    if (!m_more && src && src->cutShort()) {
        m_cutShort = true;
        abandon();
        return;
    }
    if (!m_more) return;
    m_keys.resize(groups);
    m_nextKeys.resize(groups);
    for (int g = 0; g < groups; ++g) m_keys[g] = groupKey(g, m_row);
    openGroups(0);
}

void Layout::stepFlow(int rows)
{
    RowSource* src = m_report.data();
    const int groups = int(m_report.groups().size());
    for (; m_more && rows > 0; --rows) {
        // The aggregates include the current row before its band is placed, so a [COUNT] in the
        // data band counts it.
        count(m_row);
        place(m_data);
        m_more = src && src->next();
        // A failed read stops at once. No group footer or summary is placed after the rows that
        // were read.
        if (!m_more && src && src->cutShort()) {
            m_cutShort = true;
            abandon();
            return;
        }
        int changed = 0;
        if (m_more) {
            readRow(m_next);
            changed = groups;
            for (int g = 0; g < groups; ++g) {
                m_nextKeys[g] = groupKey(g, m_next);
                // changed is the outermost group whose key differs. With 3 groups and group 1
                // changing, footers 2 and 1 close, innermost first, then headers 1 and 2 open. The
                // end of the rows closes all groups.
                if (changed == groups && m_nextKeys[g] != m_keys[g]) changed = g;
            }
        }
        // Footers close before the swap, so they still see their group's last row and their
        // group's totals.
        for (int g = groups - 1; g >= changed; --g) closeGroup(g);
        if (!m_more) break;
        // Swapping reuses the two row buffers instead of copying them.
        m_row.swap(m_next);
        m_keys.swap(m_nextKeys);
        openGroups(changed);
    }
    if (m_more) return;
    place(m_summary);
    endPage();
    finish();
    m_done = true;
}

void Layout::runLabels()
{
    RowSource* src = m_report.data();
    const int rows = m_report.labelRows();
    const int perPage = rows * m_report.labelCols();
    const QSizeF cell = m_report.labelCell();
    bool more = src ? src->first() : true;
    for (qint64 i = 0; more; ++i) {
        if (src) readRow(m_row);
        // Labels fill each column top to bottom. With 8 rows and 3 columns, 24 fit on a page, and
        // label 10 goes to column 1, row 2.
        const qint64 onPage = i % perPage;
        if (onPage == 0) startPage();
        count(m_row);
        const double x = m_report.marginLeft() + double(onPage / rows) * cell.width();
        const double y = m_report.marginTop() + double(onPage % rows) * cell.height();
        measure(m_data);
        output(m_data, x, y, cell.height());
        more = src && src->next();
    }
    // Even a sheet without rows gets one page.
    if (m_pageNo == 0) startPage();
}

void Layout::abandon()
{
    // Guards against finishing twice.
    if (m_done) return;
    // A reading that failed before the first page.
    if (m_doc->pageCount() == 0) startPage();
    endPage();
    finish();
    m_done = true;
}

void Layout::finish()
{
    // The texts that show the page count get it as they are read.
    m_doc->setTotalPages(m_pageNo);
}

bool Layout::advance(int rows)
{
    if (!m_done) stepFlow(rows);
    return m_done;
}

int Layout::finishedPages() const
{
    // Only the page being filled may still change (besides the page count).
    return m_done ? m_doc->pageCount() : qMax(0, m_doc->pageCount() - 1);
}

std::shared_ptr<Document> Layout::start(std::shared_ptr<Document> into)
{
    // A given document is cleared and reused. Otherwise a new one is made.
    if (into) into->clear();
    m_doc = into ? std::move(into) : std::make_shared<Document>();
    m_paper = m_report.paperSize();
    m_doc->setPageSize(m_paper);
    m_doc->setTitle(m_report.title());
    if (RowSource* src = m_report.data()) {
        const QStringList names = src->fieldNames();
        // A name a join repeats (Book.NDC_ID, NDC.NDC_ID) means its first column.
        m_fieldCount = int(names.size());
        // The first column of a repeated name keeps the name.
        for (int i = 0; i < names.size(); ++i)
            if (!m_fieldIndex.contains(names.at(i).toLower())) m_fieldIndex.insert(names.at(i).toLower(), i);
    }
    m_names.fields = m_fieldIndex;
    m_names.variables = &m_report.variables();

    // The data band is compiled for label sheets too. The other bands belong to the flow only.
    compile(m_data, m_report.bandOf(Band::MasterData), -1);
    if (!m_report.isLabelSheet()) {
        compile(m_title, m_report.bandOf(Band::ReportTitle), -1);
        compile(m_pageHeader, m_report.bandOf(Band::PageHeader), -1);
        compile(m_columnHeader, m_report.bandOf(Band::ColumnHeader), -1);
        compile(m_summary, m_report.bandOf(Band::Summary), -1);
        compile(m_pageFooter, m_report.bandOf(Band::PageFooter), -1);
        const auto& groups = m_report.groups();
        m_groupHeaders.resize(int(groups.size()));
        m_groupFooters.resize(int(groups.size()));
        for (int g = 0; g < int(groups.size()); ++g) {
            compile(m_groupHeaders[g], groups[g].header.get(), g);
            compile(m_groupFooters[g], groups[g].footer.get(), g);
        }
    }
    // Sized only after every band is compiled, because compiling adds sum slots.
    m_total.sums.fill(0.0, m_names.sumFields.size());
    m_groupAgg.resize(m_groupHeaders.size());
    for (Aggregate& a : m_groupAgg) a.sums.fill(0.0, m_names.sumFields.size());

    if (m_report.isLabelSheet()) {
        // Label sheets are short: laid out whole at once.
        runLabels();
        finish();
        m_done = true;
    } else {
        beginFlow();
    }
    return m_doc;
}

} // namespace report
