/*
 * Keeps one row of the Regist table as a map keyed by lower-cased column names, so reads ignore
 * the case of a name. Setters update that map and also record the change under the name as given;
 * save sends only the recorded changes in one UPDATE and then forgets them. Dates pass through
 * Sql::dateValue before they are stored or written.
 */
#include "data/Regist.h"

#include "data/U_DM.h"
#include "platform/Sql.h"

#include <QSqlRecord>

Regist::Regist(TDM& dm, int id, const QVariantMap& defaults) : m_dm(dm), m_id(id)
{
    QSqlDatabase hm = dm.hmDb();
    // A missing row is inserted with ID plus the defaults and then read back, so m_values also
    // gets the columns the table fills by itself.
    QSqlQuery q = Sql::exec(hm, QStringLiteral("SELECT * FROM Regist WHERE ID=?"), {id});
    if (!q.next()) {
        QStringList cols{QStringLiteral("ID")};
        QStringList marks{QStringLiteral("?")};
        QVariantList values{id};
        for (auto it = defaults.begin(); it != defaults.end(); ++it) {
            cols << Sql::quoteIdentifier(it.key());
            marks << QStringLiteral("?");
            QVariant v = it.value();
            // Dates are stored in the same form that setValue uses.
            if (v.metaType().id() == QMetaType::QDate) v = Sql::dateValue(v.toDate());
            values << v;
        }
        Sql::exec(hm, QStringLiteral("INSERT INTO Regist (%1) VALUES (%2)").arg(cols.join(u','), marks.join(u',')),
                  values);
        q = Sql::exec(hm, QStringLiteral("SELECT * FROM Regist WHERE ID=?"), {id});
        q.next();
    }
    const QSqlRecord rec = q.record();
    // Lower-cased keys make value("s1") and value("S1") read the same field.
    for (int i = 0; i < rec.count(); ++i) m_values.insert(rec.fieldName(i).toLower(), q.value(i));
}

// A column the row lacks gives an invalid QVariant.
QVariant Regist::value(const QString& column) const { return m_values.value(column.toLower()); }
QString Regist::S(int n) const { return value(QStringLiteral("S%1").arg(n)).toString(); }
int Regist::P(int n) const { return Sql::toInt(value(QStringLiteral("P%1").arg(n))); }
double Regist::F(int n) const { return value(QStringLiteral("F%1").arg(n)).toDouble(); }
QDate Regist::D(int n) const { return Sql::toDate(value(QStringLiteral("D%1").arg(n))); }

void Regist::setValue(const QString& column, const QVariant& v)
{
    QVariant stored = v;
    if (v.metaType().id() == QMetaType::QDate) stored = Sql::dateValue(v.toDate());
    m_values.insert(column.toLower(), stored);
    // m_changed keeps the caller's spelling, so two spellings of one column become two SET items
    // in save.
    m_changed.insert(column, stored);
}

void Regist::setS(int n, const QString& v) { setValue(QStringLiteral("S%1").arg(n), v); }
void Regist::setP(int n, int v) { setValue(QStringLiteral("P%1").arg(n), v); }
void Regist::setF(int n, double v) { setValue(QStringLiteral("F%1").arg(n), v); }
void Regist::setD(int n, const QDate& v) { setValue(QStringLiteral("D%1").arg(n), v); }

void Regist::save()
{
    if (m_changed.isEmpty()) return;
    QStringList sets;
    QVariantList values;
    for (auto it = m_changed.begin(); it != m_changed.end(); ++it) {
        sets << Sql::quoteIdentifier(it.key()) + QStringLiteral("=?");
        values << it.value();
    }
    // The ID is bound last to match the trailing WHERE ID=?.
    values << m_id;
    Sql::exec(m_dm.hmDb(), QStringLiteral("UPDATE Regist SET %1 WHERE ID=?").arg(sets.join(u',')), values);
    m_changed.clear();
}

QVariantMap Regist::periodDefaults(TDM& dm)
{
    return {{QStringLiteral("D1"), dm.headValue(QStringLiteral("date1"))},
            {QStringLiteral("D2"), dm.headValue(QStringLiteral("date2"))},
            {QStringLiteral("S1"), dm.headValue(QStringLiteral("seito_No1"))},
            {QStringLiteral("S2"), dm.headValue(QStringLiteral("seito_No2"))}};
}
