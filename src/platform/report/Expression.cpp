/*
 * Compiles a template text into segments and evaluates them against one row. compile walks the
 * text from one bracketed name to the next and turns each name into a field, count, sum or page
 * segment, or into literal text for a variable. Sum fields get slots in the shared Names, so every
 * expression compiled with the same Names counts its sums in one Aggregate layout. evaluate joins
 * the segments, leaving the page marks for the layout and the document to fill in.
 */
#include "platform/report/Expression.h"

#include "platform/report/Record.h"

#include <QDebug>
#include <QRegularExpression>

namespace report {

namespace {
QString formatNumber(double d)
{
    return Record::format(QVariant(d));
}
} // namespace

Expression Expression::compile(const QString& text, Names& names)
{
    Expression e;
    // Empty pieces are dropped, and a piece after a literal is appended to it. So "Total " +
    // variable "X" + " yen" becomes one literal, and such a text stays on the single-literal fast
    // path.
    auto literal = [&e](const QString& s) {
        if (s.isEmpty()) return;
        if (!e.m_segments.isEmpty() && e.m_segments.last().op == Literal)
            e.m_segments.last().literal += s;
        else
            e.m_segments.push_back(Segment{Literal, 0, s});
    };
    // The greedy capture takes everything between "SUM(" and the last ")", with any case: "sum(
    // Price )" names the field "price".
    static const QRegularExpression sumRe(QStringLiteral("^SUM\\((.+)\\)$"), QRegularExpression::CaseInsensitiveOption);
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(u'[', pos);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u']', open);
        // An unmatched '[' keeps the rest of the text, bracket included, as plain text.
        if (open < 0 || close < 0) {
            literal(text.mid(pos));
            break;
        }
        literal(text.mid(pos, open - pos));
        const QString name = text.mid(open + 1, close - open - 1).trimmed();
        const QString key = name.toLower();
        pos = close + 1;
        // Matching uses the trimmed, lower-cased name, so "[ Page# ]" is a page segment.
        if (key == QLatin1String("page#")) {
            e.m_segments.push_back(Segment{Page, 0, {}});
            e.m_usesPage = true;
        } else if (key == QLatin1String("totalpages#")) {
            e.m_segments.push_back(Segment{TotalPages, 0, {}});
            e.m_usesTotal = true;
        } else if (key == QLatin1String("count")) {
            e.m_segments.push_back(Segment{Count, 0, {}});
            e.m_usesAggregates = true;
        } else if (const auto m = sumRe.match(name); m.hasMatch()) {
            const int field = names.fields.value(m.captured(1).trimmed().toLower(), -1);
            // An unknown sum field adds nothing and does not make the expression non-constant.
            if (field < 0) {
                qWarning() << "report: no field to sum in" << name;
                continue;
            }
            // The same field summed twice, even from different expressions, reuses its first slot.
            int slot = int(names.sumFields.indexOf(field));
            if (slot < 0) {
                slot = int(names.sumFields.size());
                names.sumFields.push_back(field);
            }
            e.m_segments.push_back(Segment{Sum, slot, {}});
            e.m_usesAggregates = true;
        } else if (const int field = names.fields.value(key, -1); field >= 0) {
            e.m_segments.push_back(Segment{Field, field, {}});
        } else if (names.variables && names.variables->contains(key)) {
            // Variables are resolved once here, so the compiled expression does not follow later
            // changes to their values.
            literal(names.variables->value(key));
            continue;
        } else {
            qWarning() << "report: unknown name" << name;
            continue;
        }
        // Reached only for segments that depend on the row, the aggregates or the page.
        e.m_constant = false;
    }
    return e;
}

QString Expression::evaluate(const QVector<QVariant>& row, const Aggregate& agg) const
{
    if (m_segments.size() == 1 && m_segments.first().op == Literal) return m_segments.first().literal;
    QString out;
    for (const Segment& s : m_segments) {
        switch (s.op) {
        case Literal: out += s.literal; break;
        // A field position beyond the row prints empty.
        case Field: out += s.index < row.size() ? Record::format(row.at(s.index)) : QString(); break;
        case Count: out += QString::number(agg.count); break;
        // A slot the aggregate has no room for prints as a formatted zero.
        case Sum: out += formatNumber(s.index < agg.sums.size() ? agg.sums.at(s.index) : 0.0); break;
        case Page: out += kPage; break;
        case TotalPages: out += kTotalPages; break;
        }
    }
    return out;
}

} // namespace report
