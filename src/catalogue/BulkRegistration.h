#pragma once
// The final registration of the bulk registration, apart from its window:
// every provisional row with a title is checked against the Book columns
// and copied into Book, and its staged row removed.
#include "platform/Text.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace BulkRegistration {

// The caption a refusal names a staged column by.
using Caption = std::function<QString(const QString& column)>;

struct Result {
    QStringList registered;   // numbers already in Book: their rows stay staged
    QStringList invalid;      // "number：refusal" of rows with a value Book cannot hold
};

// "本登録": copies the provisional rows that have a title into Book, in the
// order of their numbers, each with its staged row removed. A row whose
// number is taken or whose value does not fit stays staged and is listed.
// One transaction: throws Sql::Error, with nothing of it stored, on any
// other failure.
Result registerTitled(QSqlDatabase db, const Caption& caption);

// How many refused rows a message lists, one a line, before it only counts
// the rest: twenty lines keep the box within a 1366x768 screen.
inline constexpr int kListedRefusals = Text::kListedLines;

// The messages of the lists, in the order they are shown; the numbers and
// the refusals are shortened ("ほか N 件") to fit the screen.
QStringList listMessages(const Result& result);

// The provisional rows without any title, which stay staged.
QString untitledFilter();

} // namespace BulkRegistration
