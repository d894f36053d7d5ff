#include "platform/report/PdfExport.h"

#include "platform/Files.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/ReportPrinter.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryFile>
#include <QPdfWriter>

namespace report {
namespace {

// The Japanese fonts map a Kangxi radical (U+2F47 "⽇") and its ideograph
// (U+65E5 "日") to one glyph, and Qt's text map of an embedded font names
// the lowest code of a glyph: copied or searched, the text would read as
// radicals. A radical maps back to the ideograph it looks like.
ushort printedCode(ushort code)
{
    if (code < 0x2E80 || code > 0x2FDF) return code;
    const QString ideograph = QString(QChar(code)).normalized(QString::NormalizationForm_KC);
    return ideograph.size() == 1 && ideograph[0].unicode() != code ? ideograph[0].unicode() : code;
}

// Rewrites the destination codes "<2F47>" of a text map in place, four
// hexadecimal digits for four, so no offset of the file moves. A range that
// maps glyphs to consecutive codes is left as it is.
void fixCodes(QByteArray& map)
{
    auto fixToken = [&map](qsizetype at) {   // at: a '<' of a four-digit code
        bool ok = false;
        const ushort code = map.mid(at + 1, 4).toUShort(&ok, 16);
        if (!ok || map.at(at + 5) != '>') return;
        const ushort printed = printedCode(code);
        if (printed != code) map.replace(at + 1, 4, QByteArray::number(printed, 16).toUpper().rightJustified(4, '0'));
    };
    qsizetype lineStart = 0;
    bool inRanges = false;
    bool inChars = false;
    while (lineStart < map.size()) {
        qsizetype lineEnd = map.indexOf('\n', lineStart);
        if (lineEnd < 0) lineEnd = map.size();
        const QByteArray line = map.mid(lineStart, lineEnd - lineStart).trimmed();
        if (line.endsWith("beginbfrange")) inRanges = true;
        else if (line.endsWith("beginbfchar")) inChars = true;
        else if (line == "endbfrange") inRanges = false;
        else if (line == "endbfchar") inChars = false;
        else if (inRanges || inChars) {
            QList<qsizetype> tokens;
            for (qsizetype i = map.indexOf('<', lineStart); i >= 0 && i < lineEnd; i = map.indexOf('<', i + 1))
                tokens << i;
            const bool list = map.indexOf('[', lineStart) >= 0 && map.indexOf('[', lineStart) < lineEnd;
            if (inChars && tokens.size() == 2) fixToken(tokens[1]);
            else if (list) for (qsizetype k = 2; k < tokens.size(); ++k) fixToken(tokens[k]);
            else if (tokens.size() == 3 && map.mid(tokens[0], 6) == map.mid(tokens[1], 6)) fixToken(tokens[2]);
        }
        lineStart = lineEnd + 1;
    }
}

bool fixMapsIn(QFile& file)
{
    static const QByteArray kBegin = "begincmap";
    static const QByteArray kEnd = "endcmap";
    constexpr qint64 kBlock = 1 << 20;
    constexpr qint64 kMaxMap = 16 << 20;
    qint64 pos = 0;
    while (file.seek(pos)) {
        const QByteArray block = file.read(kBlock);
        const qsizetype at = block.indexOf(kBegin);
        if (at < 0) {
            if (block.size() < kBlock) return true;
            pos += block.size() - kBegin.size();
            continue;
        }
        const qint64 mapStart = pos + at;
        QByteArray map = block.mid(at);
        while (!map.contains(kEnd) && map.size() < kMaxMap) {
            const QByteArray more = file.read(kBlock);
            if (more.isEmpty()) break;
            map += more;
        }
        const qsizetype end = map.indexOf(kEnd);
        if (end < 0) return true;
        map.truncate(end);
        QByteArray fixed = map;
        fixCodes(fixed);
        if (fixed != map && (!file.seek(mapStart) || file.write(fixed) != fixed.size())) return false;
        pos = mapStart + end;
    }
    return true;
}

} // namespace

bool PdfExport::write(const Document& doc, const QString& path, QString* error, const Progress& progress)
{
    // Made in a work file beside its place, its text maps put right, and put
    // in place by a rename only when whole: a failed or stopped export leaves
    // the earlier file as it was and no work file behind.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX.part"));
    if (!file.open()) {
        if (error) *error = file.errorString();
        return false;
    }
    constexpr int kDpi = 600;
    {
        QPdfWriter writer(&file);
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
        writer.setResolution(kDpi);
        writer.setTitle(doc.title());
        writer.setCreator(QStringLiteral("Quira"));
        writer.setPageLayout(ReportPrinter::pageLayout(doc));
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error) *error = QStringLiteral("PDF");
            return false;
        }
        for (int i = 0; i < doc.pageCount(); ++i) {
            if (progress && !progress(i, doc.pageCount())) {
                painter.end();
                return false;
            }
            if (i > 0) writer.newPage();
            if (!PageRenderer::render(painter, doc, i, kDpi)) {
                // A page that cannot be read back: no file with a blank page in its place.
                painter.end();
                if (error) *error = doc.readError();
                return false;
            }
        }
        painter.end();
    }
    bool whole = file.error() == QFileDevice::NoError && file.flush() && fixMapsIn(file) && file.flush();
    const QString work = file.fileName();
    file.close();
    // The work file is made for its account alone; the saved file is opened
    // by colleagues too, as the program's other files are.
    whole = whole && file.error() == QFileDevice::NoError && Files::giveUsualMode(work);
    if (!whole || !Files::replaceWith(work, path)) {
        if (error) *error = file.error() != QFileDevice::NoError ? file.errorString()
                                                                 : QStringLiteral("%1 に書き込めません。").arg(path);
        return false;
    }
    file.setAutoRemove(false);
    return true;
}

bool PdfExport::fixTextMaps(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    return fixMapsIn(file) && file.flush();
}

} // namespace report
