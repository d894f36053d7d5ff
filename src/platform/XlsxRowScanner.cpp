// The rows of a sheet part scanned straight from its bytes on threads of their
// own: one unpacks the part into buffers taken in turn, one scans the rows into
// batches, while the caller works on the rows already given.
#include "platform/XlsxReaderParts.h"

#include <QFile>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace Spreadsheet::xlsxread {
namespace {

// Where the XML reader would meet bytes that are no UTF-8. It decodes each
// piece the part is read in (64 KiB) whole before reading any of it, so none
// of the rows that end in such a piece come out: the scan stops before it.
class Utf8Check {
public:
    // The bytes of the piece before the first 64 KiB of the part that holds
    // bytes that are no UTF-8; all of them when there are none.
    qsizetype check(QByteArrayView bytes)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const qsizetype n = bytes.size();
        for (qsizetype i = 0; i < n; ++i) {
            const unsigned char b = p[i];
            if (m_need > 0) {
                if (b < m_low || b > m_high) return bad(i);
                m_low = 0x80;
                m_high = 0xBF;
                --m_need;
                continue;
            }
            if (b < 0x80) {
                // Plain ASCII runs, eight bytes at a time.
                while (i + 8 < n) {
                    quint64 word;
                    std::memcpy(&word, p + i + 1, 8);
                    if (word & 0x8080808080808080ULL) break;
                    i += 8;
                }
                continue;
            }
            if (b < 0xC2 || b > 0xF4) return bad(i);
            m_need = b < 0xE0 ? 1 : (b < 0xF0 ? 2 : 3);
            m_low = b == 0xE0 ? 0xA0 : (b == 0xF0 ? 0x90 : 0x80);
            m_high = b == 0xED ? 0x9F : (b == 0xF4 ? 0x8F : 0xBF);
        }
        m_offset += n;
        return n;
    }

private:
    static constexpr qint64 kXmlPiece = 1 << 16;
    qsizetype bad(qsizetype at) const
    {
        const qint64 start = (m_offset + at) / kXmlPiece * kXmlPiece;
        return qsizetype(qMax<qint64>(0, start - m_offset));
    }
    qint64 m_offset = 0;
    int m_need = 0;
    unsigned char m_low = 0x80, m_high = 0xBF;
};

// Slots handed from one producing thread to one consuming thread in turn:
// the producer fills the next free slot while the consumer reads the ones
// before; a slot comes back when the consumer asks for the next one. The
// callers keep their slots' contents; the functions given to publish() and
// finish() run under the ring's lock, for what the other side reads.
template <size_t N>
class SlotRing {
public:
    // Producer: the slot to fill next; -1 once the consumer stopped.
    int waitFree()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stop || m_filled - m_released < qint64(N); });
        return m_stop ? -1 : int(m_filled % N);
    }
    // Producer: the slot from waitFree() is filled.
    template <class Fn>
    void publish(Fn&& underLock)
    {
        {
            std::lock_guard lock(m_mutex);
            underLock();
            ++m_filled;
        }
        m_changed.notify_all();
    }
    // Producer: nothing more comes (after one last slot when lastFilled).
    template <class Fn>
    void finish(bool lastFilled, Fn&& underLock)
    {
        {
            std::lock_guard lock(m_mutex);
            underLock();
            if (lastFilled) ++m_filled;
            m_finished = true;
        }
        m_changed.notify_all();
    }
    // Consumer: gives back the slot it had and waits for the next; -1 at the end.
    int next()
    {
        std::unique_lock lock(m_mutex);
        if (m_released < m_taken) {
            ++m_released;
            m_changed.notify_all();
        }
        m_changed.wait(lock, [this] { return m_taken < m_filled || m_finished; });
        if (m_taken == m_filled) return -1;
        return int(m_taken++ % N);
    }
    // Consumer: the producer's next waitFree() gives -1.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_filled = 0;     // slots filled
    qint64 m_taken = 0;      // slots handed out
    qint64 m_released = 0;   // slots given back
    bool m_finished = false;
    bool m_stop = false;
};

// A part unpacked on a thread of its own into a few buffers taken in turn,
// so that inflating runs beside the reading of the rows. The file is opened
// once more for it: the thread has its handle to itself.
class PartUnpacker {
public:
    PartUnpacker(const QString& fileName, const QString& part)
        : m_zip(unzOpen64(QFile::encodeName(fileName).constData()))
    {
        unz_file_info64 info{};
        m_open = m_zip && unzLocateFile(m_zip, part.toUtf8().constData(), 2) == UNZ_OK &&
                 unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
        // What the entry declares refuses it at once; what it unpacks to is
        // counted as it comes, whatever it declares.
        m_tooLarge = m_open && info.uncompressed_size > quint64(m_limit);
        m_open = m_open && !m_tooLarge && unzOpenCurrentFile(m_zip) == UNZ_OK;
        if (!m_open) return;
        for (QByteArray& b : m_buffers) b.resize(kPiece);
        m_thread = std::thread([this] { run(); });
    }
    ~PartUnpacker()
    {
        m_ring.stop();
        if (m_thread.joinable()) m_thread.join();
        if (m_open) unzCloseCurrentFile(m_zip);
        if (m_zip) unzClose(m_zip);
    }
    Q_DISABLE_COPY(PartUnpacker)

    bool started() const { return m_thread.joinable(); }
    // The next piece, good until the next call; false at the end. bad is
    // set on a piece cut short before bytes that are no UTF-8.
    bool next(QByteArrayView& piece, bool& bad)
    {
        const int slot = m_ring.next();
        if (slot < 0) return false;
        bad = m_valid[slot] < m_sizes[slot];
        piece = QByteArrayView(m_buffers[slot].constData(), m_valid[slot]);
        return true;
    }
    // Once next() has given false: whether the part unpacked to its end
    // with its checksum; whether it unpacked to more than the limit.
    bool whole() const { return m_whole; }
    bool tooLarge() const { return m_tooLarge; }
    qint64 limit() const { return m_limit; }

private:
    static constexpr int kPiece = 1 << 18;
    static constexpr size_t kBuffers = 4;

    void run()
    {
        for (;;) {
            const int slot = m_ring.waitFree();
            if (slot < 0) return;
            const int n = unzReadCurrentFile(m_zip, m_buffers[slot].data(), kPiece);
            m_unpacked += qMax(n, 0);
            const bool over = m_unpacked > m_limit;
            const qsizetype valid = n > 0 && !over ? m_utf8.check(QByteArrayView(m_buffers[slot].constData(), n)) : 0;
            if (n <= 0 || over) {
                const bool whole = n == 0 && unzCloseCurrentFile(m_zip) == UNZ_OK;
                m_open = n > 0;
                m_ring.finish(false, [&] {
                    m_whole = whole;
                    m_tooLarge = over;
                });
                return;
            }
            m_ring.publish([&] {
                m_sizes[slot] = n;
                m_valid[slot] = valid;
            });
            if (valid < n) return;
        }
    }

    unzFile m_zip;
    const qint64 m_limit = maxEntryBytes();
    qint64 m_unpacked = 0;
    bool m_open = false;
    bool m_tooLarge = false;
    std::thread m_thread;
    SlotRing<kBuffers> m_ring;
    QByteArray m_buffers[kBuffers];
    qsizetype m_sizes[kBuffers] = {};
    qsizetype m_valid[kBuffers] = {};
    Utf8Check m_utf8;
    bool m_whole = false;
};

// The rows of a part scanned on a thread of their own, beside the unpacking
// (a thread again) and beside the caller's work on the rows already given;
// they come in batches, in order.
class RowScanner {
public:
    struct Row {
        int number = 0;
        SheetCells cells;
    };
    struct Batch {
        std::vector<Row> rows;
        size_t size = 0;
        qsizetype bytes = 0;
    };

    RowScanner(const QString& fileName, const QString& sheet, const QString& part, const SharedStrings& shared)
        : m_fileName(fileName), m_sheet(sheet), m_part(part), m_shared(shared)
    {
        for (Batch& b : m_batches) b.rows.resize(kRows);
        m_thread = std::thread([this] { run(); });
    }
    ~RowScanner()
    {
        m_ring.stop();
        m_thread.join();
    }
    Q_DISABLE_COPY(RowScanner)

    // The next batch, good until the next call; nullptr once the scan ended.
    const Batch* next()
    {
        const int slot = m_ring.next();
        return slot < 0 ? nullptr : &m_batches[slot];
    }
    // Once next() gave nullptr: how the scan ended, and for Refused, why.
    SheetScan::State state() const { return m_state; }
    QString refusal() const { return m_refusal; }

private:
    static constexpr size_t kRows = 256;
    static constexpr size_t kBatches = 4;
    // A batch goes once its rows hold this many bytes, however few they are.
    static constexpr qsizetype kBatchBytes = 4 * 1024 * 1024;

    // A batch to fill; nullptr once the reader stopped.
    Batch* take()
    {
        const int slot = m_ring.waitFree();
        if (slot < 0) return nullptr;
        Batch* b = &m_batches[slot];
        b->size = 0;
        b->bytes = 0;
        return b;
    }
    // Nothing thrown here leaves the thread: a fault ends the scan as a
    // refusal that names it, and the reader goes on to say so.
    void run()
    {
        Batch* batch = nullptr;
        auto state = SheetScan::State::Unsure;
        QString refusal;
        try {
            state = scan(batch, refusal);
        } catch (const std::bad_alloc&) {
            state = SheetScan::State::Refused;
            refusal = outOfMemoryText(m_fileName);
        } catch (const std::exception& e) {
            state = SheetScan::State::Refused;
            refusal = failedText(m_fileName, e.what());
        } catch (...) {
            state = SheetScan::State::Refused;
            refusal = failedText(m_fileName, "");
        }
        m_ring.finish(batch && batch->size > 0, [&] {
            m_state = state;
            m_refusal = refusal;
        });
    }
    SheetScan::State scan(Batch*& batch, QString& refusal)
    {
        const CellsFn add = [&](int row, const SheetCells& cells) {
            if (!batch && !(batch = take())) return false;
            Row& r = batch->rows[batch->size++];
            r.number = row;
            r.cells.assign(cells);
            batch->bytes += cells.bytes();
            if (batch->size == kRows || batch->bytes >= kBatchBytes) {
                m_ring.publish([] {});
                batch = nullptr;
            }
            return true;
        };
        SheetScan scan(m_shared, add);
        PartUnpacker unpacker(m_fileName, m_part);
        if (unpacker.tooLarge()) {
            refusal = tooLargeText(m_fileName, m_part, unpacker.limit());
            return SheetScan::State::Refused;
        }
        if (!unpacker.started()) return SheetScan::State::Unsure;
        auto state = SheetScan::State::Reading;
        QByteArrayView piece;
        bool bad = false;
        while (state == SheetScan::State::Reading && unpacker.next(piece, bad)) {
            state = scan.feed(piece);
            if (bad && state == SheetScan::State::Reading) state = SheetScan::State::Unsure;
        }
        if (state == SheetScan::State::Reading && unpacker.tooLarge()) {
            refusal = tooLargeText(m_fileName, m_part, unpacker.limit());
            return SheetScan::State::Refused;
        }
        if (state == SheetScan::State::Reading) state = scan.finish(unpacker.whole());
        if (state == SheetScan::State::Refused) refusal = sheetRefusedText(m_fileName, m_sheet, scan.refusal());
        return state;
    }

    const QString m_fileName, m_sheet, m_part;
    const SharedStrings& m_shared;
    std::thread m_thread;
    SlotRing<kBatches> m_ring;
    Batch m_batches[kBatches];
    SheetScan::State m_state = SheetScan::State::Unsure;
    QString m_refusal;
};

} // namespace

SheetScan::State scanSheetRows(const QString& fileName, const SheetEntry& sheet, const SharedStrings& shared,
                               const CellsFn& fn, qint64& given, QString& error)
{
    RowScanner scanner(fileName, sheet.name, sheet.part, shared);
    bool stopped = false;
    while (!stopped) {
        const RowScanner::Batch* batch = scanner.next();
        if (!batch) break;
        for (size_t i = 0; i < batch->size && !stopped; ++i) {
            ++given;
            stopped = !fn(batch->rows[i].number, batch->rows[i].cells);
        }
    }
    const auto state = stopped ? SheetScan::State::Stopped : scanner.state();
    if (state == SheetScan::State::Refused) error = scanner.refusal();
    return state;
}

} // namespace Spreadsheet::xlsxread
