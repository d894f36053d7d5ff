// The zip layer of the .xlsx reader: an entry is unpacked as it is read and
// refused once it unpacks to more than the limit or holds a run of text no
// sheet holds, whatever the entry declares.
#include "platform/XlsxReader.h"
#include "platform/XlsxReaderParts.h"

#include <cstring>

namespace Spreadsheet {
namespace {

qint64 g_maxEntryBytes = kDefaultMaxEntryBytes;

// Bytes without a '<' in a row. No text of a sheet comes near the limit (a
// cell holds 32767 characters); the XML reader would gather such a run
// whole, so it is refused instead.
class RunGuard {
public:
    static constexpr qint64 kMostRun = 16 * 1024 * 1024;
    bool fits(const char* data, qint64 n)
    {
        const void* last = memrchr(data, '<', size_t(n));
        m_run = last ? n - (static_cast<const char*>(last) - data) - 1 : m_run + n;
        return m_run <= kMostRun;
    }

private:
    qint64 m_run = 0;
};

// The open entry of a zip as a device the XML reader reads from: it ends,
// with the fault kept, once the entry unpacks to more than the limit or
// holds a run of text beyond RunGuard's.
class EntryDevice : public QIODevice {
public:
    enum class Fault { None, TooLarge, RunTooLong, Damaged };
    explicit EntryDevice(unzFile zip) : m_zip(zip) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_ended && QIODevice::atEnd(); }
    bool ended() const { return m_ended; }
    Fault fault() const { return m_fault; }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        if (m_ended || max <= 0) return 0;
        const int n = unzReadCurrentFile(m_zip, data, int(qMin<qint64>(max, 1 << 16)));
        if (n <= 0) return end(n < 0 ? Fault::Damaged : Fault::None);
        m_unpacked += n;
        if (m_unpacked > g_maxEntryBytes) return end(Fault::TooLarge);
        if (!m_run.fits(data, n)) return end(Fault::RunTooLong);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 end(Fault fault)
    {
        m_ended = true;
        m_fault = fault;
        return 0;
    }
    unzFile m_zip;
    qint64 m_unpacked = 0;
    RunGuard m_run;
    bool m_ended = false;
    Fault m_fault = Fault::None;
};

} // namespace

void setMaxEntryBytes(qint64 bytes) { g_maxEntryBytes = bytes > 0 ? bytes : kDefaultMaxEntryBytes; }

namespace xlsxread {

qint64 maxEntryBytes() { return g_maxEntryBytes; }

bool Zip::parse(const QString& name, const std::function<void(QIODevice&)>& fn)
{
    if (!locate(name)) return false;
    if (unzOpenCurrentFile(m_zip) != UNZ_OK) return damaged(name);
    EntryDevice device(m_zip);
    fn(device);
    // Read to its end, so that the checksum is checked too.
    char rest[16384];
    while (!device.ended()) device.read(rest, sizeof rest);
    const bool whole = device.ended() && device.fault() == EntryDevice::Fault::None;
    const bool crcOk = unzCloseCurrentFile(m_zip) == UNZ_OK;
    switch (device.fault()) {
    case EntryDevice::Fault::TooLarge: return tooLarge(name);
    case EntryDevice::Fault::RunTooLong: return runTooLong(name);
    case EntryDevice::Fault::Damaged: return damaged(name);
    case EntryDevice::Fault::None: break;
    }
    return !whole || crcOk || damaged(name);
}

bool Zip::stream(const QString& name, const std::function<bool(const QByteArray&)>& fn)
{
    if (!locate(name)) return false;
    qint64 unpacked = 0;
    RunGuard run;
    bool over = false;
    bool long_ = false;
    const bool read = streamCurrent([&](const QByteArray& piece) {
        unpacked += piece.size();
        over = unpacked > g_maxEntryBytes;
        long_ = !over && !run.fits(piece.constData(), piece.size());
        return !over && !long_ && fn(piece);
    });
    return over ? tooLarge(name) : long_ ? runTooLong(name) : read;
}

// Goes to the entry; false when it is missing or declares more than
// the limit.
bool Zip::locate(const QString& name)
{
    if (unzLocateFile(m_zip, name.toUtf8().constData(), 2) != UNZ_OK) return false;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
        info.uncompressed_size > quint64(g_maxEntryBytes))
        return tooLarge(name);
    return true;
}

bool Zip::tooLarge(const QString& name)
{
    m_tooLarge = name;
    return false;
}

bool Zip::runTooLong(const QString& name)
{
    m_runTooLong = name;
    return false;
}

bool Zip::damaged(const QString& name)
{
    m_damaged = name;
    return false;
}

// The current entry's bytes in pieces as they are unpacked; fn returns
// false to stop. True when it was read to its end with its checksum, or
// fn stopped it.
bool Zip::streamCurrent(const std::function<bool(const QByteArray&)>& fn)
{
    if (unzOpenCurrentFile(m_zip) != UNZ_OK) return false;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    int n = 0;
    bool stopped = false;
    while ((n = unzReadCurrentFile(m_zip, buffer.data(), int(buffer.size()))) > 0)
        if (!fn(QByteArray::fromRawData(buffer.constData(), n))) {
            stopped = true;
            break;
        }
    const bool crcOk = unzCloseCurrentFile(m_zip) == UNZ_OK;
    return stopped || (n == 0 && crcOk);
}

} // namespace xlsxread
} // namespace Spreadsheet
