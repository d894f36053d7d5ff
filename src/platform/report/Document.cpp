#include "platform/report/Document.h"
#include "platform/report/Code39.h"
#include "platform/report/Expression.h"

namespace report {

QString Document::text(const Page& p, const Item& it) const
{
    if (it.kind != Item::Text && it.kind != Item::Barcode) return {};
    QString t = p.chars.mid(int(it.offset), int(it.length));
    // A page shown while the rest of the document is still being laid out
    // does not know the page count yet.
    if (t.contains(Expression::kTotalPages)) t.replace(Expression::kTotalPages, QStringLiteral("…"));
    return t;
}

QStringList Document::texts(int page) const
{
    const Page& p = m_pages.at(page);
    QStringList out;
    for (const Item& it : p.items)
        if (it.kind == Item::Text) out << text(p, it);
    return out;
}

QVector<quint8> Document::bars(const Page& p, const Item& it) const
{
    if (it.kind != Item::Barcode) return {};
    const QString data = text(p, it);
    auto found = m_bars.constFind(data);
    if (found != m_bars.constEnd()) return *found;
    return *m_bars.insert(data, Code39::bars(data));
}

int Document::addStyle(const Style& s)
{
    m_styles.push_back(s);
    return int(m_styles.size()) - 1;
}

int Document::addImage(const QImage& image)
{
    m_images.push_back(image);
    return int(m_images.size()) - 1;
}

Page& Document::newPage()
{
    m_pages.push_back(Page{});
    return m_pages.last();
}

} // namespace report
