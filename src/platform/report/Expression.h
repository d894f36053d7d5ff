#pragma once
// A template text compiled against the data's fields: literal pieces,
// "[field]", "[variable]", "[PAGE#]", "[TOTALPAGES#]", "[COUNT]", "[SUM(field)]".
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace report {

// Running count and sums of one scope (a group, or the whole report).
struct Aggregate {
    qint64 count = 0;
    QVector<double> sums;
};

class Expression {
public:
    // Page number and page count are written as these placeholders and
    // filled in when the page, and then the whole document, is known.
    static constexpr QChar kPage = QChar(0xE001);
    static constexpr QChar kTotalPages = QChar(0xE000);

    struct Names {
        QHash<QString, int> fields;             // lower-case name -> field position
        const QHash<QString, QString>* variables = nullptr;   // lower-case name -> value
        QVector<int> sumFields;                 // field positions summed, by sum slot
    };

    // Unknown names print empty (and are reported once on the debug output).
    static Expression compile(const QString& text, Names& names);

    QString evaluate(const QVector<QVariant>& row, const Aggregate& agg) const;
    bool isConstant() const { return m_constant; }
    bool usesPage() const { return m_usesPage; }
    bool usesTotalPages() const { return m_usesTotal; }
    bool usesAggregates() const { return m_usesAggregates; }

private:
    enum Op : quint8 { Literal, Field, Count, Sum, Page, TotalPages };
    struct Segment {
        Op op;
        int index;
        QString literal;
    };
    QVector<Segment> m_segments;
    bool m_constant = true;
    bool m_usesPage = false;
    bool m_usesTotal = false;
    bool m_usesAggregates = false;
};

} // namespace report
