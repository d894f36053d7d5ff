#pragma once
// Remembered inputs of a window: one row of the work database's Regist
// table under the window's number. Found (or appended with its defaults)
// when the window opens, written back when it closes.
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class TDM;

class Regist {
public:
    // Finds row `id`; when it is missing, appends it with `defaults`
    // (column name -> value) and stores it at once.
    Regist(TDM& dm, int id, const QVariantMap& defaults = {});

    int id() const { return m_id; }
    // Values of the row; an empty integer reads as 0, an empty text as "".
    QString S(int n) const;
    int P(int n) const;
    double F(int n) const;
    QDate D(int n) const;
    QVariant value(const QString& column) const;

    void setS(int n, const QString& v);
    void setP(int n, int v);
    void setF(int n, double v);
    void setD(int n, const QDate& v);
    void setValue(const QString& column, const QVariant& v);

    // Writes the changed columns back (the window's close).
    void save();

    // The defaults most statistics windows copy from head: D1 := date1,
    // D2 := date2, S1 := seito_No1, S2 := seito_No2.
    static QVariantMap periodDefaults(TDM& dm);

private:
    TDM& m_dm;
    int m_id;
    QVariantMap m_values;
    QVariantMap m_changed;
};
