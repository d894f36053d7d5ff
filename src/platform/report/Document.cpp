#include "platform/report/Document.h"
#include "platform/report/Code39.h"
#include "platform/report/Expression.h"

#include <QDir>
#include <QTemporaryFile>
#include <QtEndian>
#include <cstring>
#include <deque>
#include <future>
#include <zlib.h>

namespace report {

namespace {
constexpr qint64 kDefaultBudget = 32 << 20;   // about three thousand pages of a ledger
constexpr int kRecentPages = 8;               // the pages around the one shown
qint64 g_budget = kDefaultBudget;
std::function<void(int, QByteArray&)> g_readBackHook;

// A page packed as qUncompress reads it (its length, then a zlib stream),
// by Huffman coding alone: a hundred thousand pages of a ranking are 1.5 GB
// of items and texts, which this halves at several times the speed of the
// usual compression; the layout waits for it page by page. Empty on failure.
QByteArray pack(const QByteArray& raw)
{
    z_stream zs{};
    if (deflateInit2(&zs, 1, Z_DEFLATED, 15, 8, Z_HUFFMAN_ONLY) != Z_OK) return {};
    QByteArray out(4 + qsizetype(deflateBound(&zs, uLong(raw.size()))), Qt::Uninitialized);
    qToBigEndian(quint32(raw.size()), out.data());
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    zs.avail_in = uInt(raw.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + 4);
    zs.avail_out = uInt(out.size() - 4);
    const int done = deflate(&zs, Z_FINISH);
    const qsizetype size = 4 + qsizetype(zs.total_out);
    deflateEnd(&zs);
    if (done != Z_STREAM_END) return {};
    out.truncate(size);
    return out;
}

// The work file, and the pages on their way to it: packing is the slow part
// of writing a page out, so pages are packed in batches on other cores
// while the layout goes on, and written in order as their batches are done.
// A page stays in memory, and is read from there, until it is written.
// Unbuffered: a write returns only once the system has the bytes, so a full
// disk fails the write of the very page that does not fit, not a later
// flush; and the file's end is counted here, never asked of a file whose
// last write may have failed halfway.
class PageFile : public QTemporaryFile {
public:
    using QTemporaryFile::QTemporaryFile;
    bool openUnbuffered() { return QTemporaryFile::open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
    ~PageFile() override
    {
        for (Batch& b : inFlight) b.packed.wait();
    }
    struct Batch {
        QVector<int> pages;
        std::future<QVector<QByteArray>> packed;
    };
    static constexpr int kBatchPages = 32;
    static constexpr size_t kMostBatches = 6;
    QVector<int> gathered;             // pages of the next batch
    QVector<QByteArray> raws;
    std::deque<Batch> inFlight;
    bool failed = false;               // a write failed: every page stays in memory
    qint64 end = 0;                    // bytes of the pages written whole

    void send()
    {
        if (gathered.isEmpty()) return;
        Batch b{std::move(gathered), {}};
        b.packed = std::async(std::launch::async, [raws = std::move(raws)] {
            QVector<QByteArray> out;
            out.reserve(raws.size());
            for (const QByteArray& raw : raws) out << pack(raw);
            return out;
        });
        gathered = {};
        raws = {};
        inFlight.push_back(std::move(b));
    }
};

QByteArray serialized(const Page& p)
{
    QByteArray raw;
    const qint32 items = qint32(p.items.size());
    raw.reserve(qsizetype(sizeof items) + qsizetype(items) * qsizetype(sizeof(Item)) + p.chars.size() * 2);
    raw.append(reinterpret_cast<const char*>(&items), sizeof items);
    raw.append(reinterpret_cast<const char*>(p.items.constData()), qsizetype(items) * qsizetype(sizeof(Item)));
    raw.append(reinterpret_cast<const char*>(p.chars.constData()), p.chars.size() * 2);
    return raw;
}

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
    m_readError = other.m_readError;
    m_incomplete = other.m_incomplete;
    m_totalPages = other.m_totalPages;
    m_styles = other.m_styles;
    m_images = other.m_images;
    m_slots.reserve(other.pageCount());
    for (int i = 0; i < other.pageCount(); ++i) {
        bool ok = true;
        m_slots.push_back(Slot{other.page(i, &ok)});
        if (!ok) m_readError = other.m_readError;
        m_kept += bytesOf(m_slots.last().page);
    }
    return *this;
}

void Document::setMemoryBudget(qint64 bytes) { g_budget = bytes < 0 ? kDefaultBudget : bytes; }

void Document::setReadBackHook(std::function<void(int, QByteArray&)> hook) { g_readBackHook = std::move(hook); }

int Document::pagesWrittenOut() const
{
    int n = 0;
    for (const Slot& slot : m_slots) n += slot.at >= 0;
    return n;
}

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
    m_readError.clear();
    m_incomplete = false;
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
        auto file = std::make_unique<PageFile>(QDir::tempPath() + QStringLiteral("/quira-pages-XXXXXX"));
        if (!file->openUnbuffered()) return false;
        m_file = std::move(file);
    }
    auto* file = static_cast<PageFile*>(m_file.get());
    if (file->failed) return false;
    file->gathered << int(&slot - m_slots.data());
    file->raws << serialized(slot.page);
    // A budget below the default (tests) sends each page on its own.
    if (file->gathered.size() >= (g_budget < kDefaultBudget ? 1 : PageFile::kBatchPages)) file->send();
    // Done batches written in order; the layout waits only when too many are out.
    while (!file->inFlight.empty()) {
        PageFile::Batch& b = file->inFlight.front();
        if (file->inFlight.size() <= PageFile::kMostBatches
            && b.packed.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            break;
        const QVector<QByteArray> packed = b.packed.get();
        const QVector<int> pages = b.pages;
        file->inFlight.pop_front();
        for (qsizetype k = 0; k < pages.size() && !file->failed; ++k) {
            const QByteArray& bytes = packed.at(k);
            const qint64 at = file->end;
            if (bytes.isEmpty() || !file->seek(at) || file->write(bytes) != bytes.size()) {
                // A full disk: this page and every later one stay in memory.
                file->failed = true;
                break;
            }
            file->end = at + bytes.size();
            Slot& written = m_slots[pages.at(k)];
            written.at = at;
            written.size = quint32(bytes.size());
            written.page = Page{};
        }
    }
    // Queued: in memory until written, and not counted against the budget.
    return true;
}

bool Document::readBack(int i, Page& out) const
{
    const Slot& slot = m_slots.at(i);
    out = Page{};
    if (!m_file || !m_file->seek(slot.at)) return false;
    QByteArray stored = m_file->read(slot.size);
    if (g_readBackHook) g_readBackHook(i, stored);
    if (stored.size() != qsizetype(slot.size)) return false;
    const QByteArray raw = qUncompress(stored);
    qint32 items = 0;
    if (raw.size() < qsizetype(sizeof items)) return false;
    std::memcpy(&items, raw.constData(), sizeof items);
    const qsizetype itemBytes = qsizetype(items) * qsizetype(sizeof(Item));
    if (items < 0 || raw.size() < qsizetype(sizeof items) + itemBytes) return false;
    const qsizetype charBytes = raw.size() - qsizetype(sizeof items) - itemBytes;
    if (charBytes % 2 != 0) return false;
    Page p;
    p.items.resize(items);
    std::memcpy(static_cast<void*>(p.items.data()), raw.constData() + sizeof items, size_t(itemBytes));
    p.chars = QString(reinterpret_cast<const QChar*>(raw.constData() + sizeof items + itemBytes), charBytes / 2);
    // Every item must name what the document holds: a page that passed
    // zlib's check and still points elsewhere is not this page.
    for (const Item& it : std::as_const(p.items)) {
        if (it.kind > Item::Barcode || it.style >= m_styles.size()) return false;
        if ((it.kind == Item::Text || it.kind == Item::Barcode) && qint64(it.offset) + it.length > p.chars.size()) return false;
        if (it.kind == Item::Picture && it.offset >= quint32(m_images.size())) return false;
    }
    out = std::move(p);
    return true;
}

Page Document::page(int i, bool* ok) const
{
    if (ok) *ok = true;
    const Slot& slot = m_slots.at(i);
    if (slot.at < 0) return slot.page;
    for (qsizetype k = 0; k < m_recent.size(); ++k) {
        if (m_recent.at(k).first != i) continue;
        if (k > 0) m_recent.move(k, 0);
        return m_recent.first().second;
    }
    Page p;
    if (!readBack(i, p)) {
        // Not kept among the recent pages: asked again, it is read again.
        m_readError = QStringLiteral("帳票の %1 ページ目を作業ファイルから読み込めませんでした。"
                                     "帳票をもう一度作成してください。").arg(i + 1);
        if (ok) *ok = false;
        return {};
    }
    m_recent.prepend({i, p});
    if (m_recent.size() > kRecentPages) m_recent.removeLast();
    return p;
}

} // namespace report
