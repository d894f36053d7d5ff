#pragma once
// The HTTP client of the wholesaler look-up: every request carries the same
// Accept and User-Agent headers. Form values are encoded by the client unless
// the caller switches that off and sends values it has encoded itself.
#include "platform/Net.h"

#include <QList>
#include <QPair>
#include <QString>

class LookupHttp {
public:
    using Fields = QList<QPair<QString, QString>>;

    // On at start: the client percent-encodes each form value.
    bool forceEncodeParams = true;

    Net::Headers headers() const;
    // An ordinary HTML form post of the fields in their order. It follows no
    // redirect: a redirect answer is a failed post.
    Net::Response postForm(const QString& url, const Fields& fields) const;
};
