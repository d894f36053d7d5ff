#pragma once
// The printouts of the lending desk and its companions: the reservation
// list, the daily lists of lent and returned books, the sheet of control
// barcodes, the queue of a title's reservation holders and the pick-up
// notice. Each builds a report ready to prepare or show.
#include <QDate>
#include <QString>
#include <memory>

class ReservationList;
class TDataSet;
class TDM;

namespace report {
class Report;
}

namespace DeskReports {

// "予約者一覧表": the list's rows in their present order.
std::unique_ptr<report::Report> reservationList(TDM& dm, const ReservationList& list);

// The daily list of lent books (`returned` false) or of returned books
// between two dates, both included; `fromText` and `toText` are the dates as
// the librarian entered them. Throws Sql::Error.
std::unique_ptr<report::Report> dailyList(TDM& dm, bool returned, const QDate& from, const QDate& to,
                                          const QString& fromText, const QString& toText);

// The sheet of the four control barcodes.
std::unique_ptr<report::Report> controlSheet();

// "図書の予約者一覧": the rows of the holders window's queue.
std::unique_ptr<report::Report> holdersQueue(TDM& dm, TDataSet& queue, const QString& title);

// "予約図書の連絡" twice on one page; the upper one leaves the title out
// unless `titleOnUpper`.
struct Notice {
    QString seitoNo, name, time, title;
};
std::unique_ptr<report::Report> pickupNotice(const Notice& notice, bool titleOnUpper);

} // namespace DeskReports
