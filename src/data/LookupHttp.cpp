/*
 * Builds the look-up client's requests. headers gives the fixed Accept and User-Agent pair.
 * postForm joins name=value pairs with '&', percent-encoding each value unless forceEncodeParams
 * is off, and posts them with redirects disabled.
 */
#include "data/LookupHttp.h"

#include <QUrl>

Net::Headers LookupHttp::headers() const
{
    return {{QByteArrayLiteral("Accept"), QByteArrayLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8")},
            {QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)")}};
}

Net::Response LookupHttp::postForm(const QString& url, const Fields& fields) const
{
    QList<QByteArray> parts;
    for (const auto& [name, value] : fields) {
        const QByteArray v = forceEncodeParams ? QUrl::toPercentEncoding(value) : value.toUtf8();
        // Names are never percent-encoded, only converted to UTF-8.
        parts << name.toUtf8() + '=' + v;
    }
    // The form carries the account: a redirect would hand it to another host.
    Net::Options options = Net::defaultOptions();
    options.followRedirects = false;
    return Net::post(url, parts.join('&'), QByteArrayLiteral("application/x-www-form-urlencoded"), headers(), options);
}
