#pragma once
// The wholesaler MARC web service: the two form bodies (search by ISBN, record
// by number) and the readers of their compact JSON answers.
#include "data/LookupRecord.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace MarcLookup {

using Fields = QList<QPair<QString, QString>>;

// The form fields of each request, in the order they are sent.
Fields searchFields(const QString& user, const QString& password, const QString& isbn);
Fields recordFields(const QString& user, const QString& password, const QString& ksno, const QString& token);

// The fields with every value in the look-ups' query-value encoding, for a
// client whose own encoding of form values is switched off.
Fields encoded(const Fields& fields);

struct SearchAnswer {
    bool hasError = false;
    QString errorText;   // the service's own message
    QString token;
    QString ksno;
};
// Reads a compact search answer.
SearchAnswer parseSearch(const QString& compact);
// Fills `rec` (emptied first; the ISBN stays) from a compact record answer.
void parseRecord(const QString& compact, TLookupRecord& rec);

} // namespace MarcLookup
