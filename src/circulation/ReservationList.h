#pragma once
// The reservation list of the desk's reservation tabs: the rows of one run of
// the reservation statement, held in memory (a school's queue is short), shown
// through chosen columns, sorted on the client by a column title and with the
// memo editable. An edited memo is stored into its reservation at once.
#include "circulation/DeskReservations.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

class TDM;

class ReservationList : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;   // a column of the statement, or 図書番号 / 利用者番号
        QString title;
    };

    ReservationList(TDM& dm, QVector<Column> columns, QObject* parent = nullptr);

    // Runs the base statement followed by `tail` with its bound values.
    // Throws Sql::Error.
    void open(const QString& tail, const QVariantMap& values = {});
    // Runs the last statement again (after a change to the queue).
    void reopen();
    void close();
    bool isOpen() const { return m_open; }

    // A value of a row by field name; "図書番号" is the book number in seven
    // digits, "利用者番号" the borrower's present user number.
    QVariant value(int row, const QString& field) const;
    QString text(int row, const QString& field) const;
    // The reservation a row shows, as its actions find it again.
    DeskReservations::Shown reservation(int row) const;

    // Title click: the next step of the column's sort cycle.
    void sortByColumn(int column);
    QString sort() const { return m_sort; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // A memo could not be stored (the shared file is busy).
    void memoFailed();
    // The reservation of an edited row is no longer there (removed or made
    // anew elsewhere); nothing was stored.
    void reservationGone();

private:
    void applySort();

    TDM& m_dm;
    QVector<Column> m_columns;
    QStringList m_fields;
    QString m_tail;
    QVariantMap m_values;
    QVector<QVector<QVariant>> m_rows;
    bool m_open = false;
    QString m_sort;
};
