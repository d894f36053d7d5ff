#include "platform/report/Document.h"
#include "platform/report/Code39.h"
#include "platform/report/Expression.h"

#include <QDir>
#include <QTemporaryFile>
#include <cstring>

namespace report {

namespace {
constexpr qint64 kDefaultBudget = 32 << 20;   // about three thousand pages of a ledger
constexpr int kRecentPages = 8;               // the pages around the one shown
qint64 g_budget = kDefaultBudget;

qint64 bytesOf(const Page& p)
{
    return qint64(p.items.size()) * qint64(sizeof(Item)) + qint64(p.chars.size()) * 2 + 64;
}
} // namespace

Document::Document() = default;
Document::~Document() = default;

Document::Document(const Document& other) { *this = other; }

Document& Document::operator=(const Document& other)
{
    if (this == &other) return *this;
    clear();
    m_generation = other.m_generation;
    m_pageSize = other.m_pageSize;
    m_title = other.m_title;
    m_notice = other.m_notice;
    m_totalPages = other.m_totalPages;
    m_styles = other.m_styles;
    m_images = other.m_images;
    m_slots.reserve(other.pageCount());
    for (int i = 0; i < other.pageCount(); ++i) {
        m_slots.push_back(Slot{other.page(i)});
        m_kept += bytesOf(m_slots.last().page);
    }
    return *this;
}

void Document::setMemoryBudget(qint64 bytes) { g_budget = bytes < 0 ? kDefaultBudget : bytes; }

QString Document::text(const Page& p, const Item& it) const
{
    if (it.kind != Item::Text && it.kind != Item::Barcode) return {};
    QString t = p.chars.mid(int(it.offset), int(it.length));
    // A page shown while the rest of the document is still being laid out
    // does not know the page count yet.
    if (t.contains(Expression::kTotalPages))
        t.replace(Expression::kTotalPages, m_totalPages > 0 ? QString::number(m_totalPages) : QStringLiteral("…"));
    return t;
}

QStringList Document::texts(int page) const
{
    const Page p = this->page(page);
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
    if (!m_slots.isEmpty()) finishPage(int(m_slots.size()) - 1);
    m_slots.push_back(Slot{});
    return m_slots.last().page;
}

void Document::clear()
{
    m_slots.clear();
    m_styles.clear();
    m_images.clear();
    m_recent.clear();
    m_bars.clear();
    m_kept = 0;
    m_totalPages = 0;
    m_notice.clear();
    m_file.reset();
    ++m_generation;
}

void Document::finishPage(int i)
{
    Slot& slot = m_slots[i];
    const qint64 bytes = bytesOf(slot.page);
    // Within the budget, or where the work file cannot be written (a full
    // disk), the page stays in memory, without the room kept for growing.
    if (m_kept + bytes <= g_budget || !writeOut(slot)) {
        slot.page.items.squeeze();
        slot.page.chars.squeeze();
        m_kept += bytes;
    }
}

bool Document::writeOut(Slot& slot)
{
    if (!m_file) {
        auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/quira-pages-XXXXXX"));
        if (!file->open()) return false;
        m_file = std::move(file);
    }
    const Page& p = slot.page;
    QByteArray raw;
    const qint32 items = qint32(p.items.size());
    raw.reserve(int(sizeof items + items * sizeof(Item) + p.chars.size() * 2));
    raw.append(reinterpret_cast<const char*>(&items), sizeof items);
    raw.append(reinterpret_cast<const char*>(p.items.constData()), qsizetype(items) * qsizetype(sizeof(Item)));
    raw.append(reinterpret_cast<const char*>(p.chars.constData()), p.chars.size() * 2);
    const QByteArray packed = qCompress(raw, 1);
    const qint64 at = m_file->size();
    if (!m_file->seek(at) || m_file->write(packed) != packed.size()) return false;
    slot.at = at;
    slot.size = quint32(packed.size());
    slot.page = Page{};
    return true;
}

Page Document::readBack(const Slot& slot) const
{
    Page p;
    if (!m_file || !m_file->seek(slot.at)) return p;
    const QByteArray raw = qUncompress(m_file->read(slot.size));
    qint32 items = 0;
    if (raw.size() < qsizetype(sizeof items)) return p;
    std::memcpy(&items, raw.constData(), sizeof items);
    const qsizetype itemBytes = qsizetype(items) * qsizetype(sizeof(Item));
    if (items < 0 || raw.size() < qsizetype(sizeof items) + itemBytes) return p;
    p.items.resize(items);
    std::memcpy(static_cast<void*>(p.items.data()), raw.constData() + sizeof items, size_t(itemBytes));
    const qsizetype charBytes = raw.size() - qsizetype(sizeof items) - itemBytes;
    p.chars = QString(reinterpret_cast<const QChar*>(raw.constData() + sizeof items + itemBytes), charBytes / 2);
    return p;
}

Page Document::page(int i) const
{
    const Slot& slot = m_slots.at(i);
    if (slot.at < 0) return slot.page;
    for (qsizetype k = 0; k < m_recent.size(); ++k) {
        if (m_recent.at(k).first != i) continue;
        if (k > 0) m_recent.move(k, 0);
        return m_recent.first().second;
    }
    Page p = readBack(slot);
    m_recent.prepend({i, p});
    if (m_recent.size() > kRecentPages) m_recent.removeLast();
    return p;
}

} // namespace report
