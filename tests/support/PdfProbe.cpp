/*
 * Runs poppler's and zbar's command-line tools on an exported PDF and turns their standard output
 * into page counts, page sizes, text, word boxes, font lists and barcodes. Every reader goes
 * through run, so a tool that is missing or fails gives empty output, and the reader falls back to
 * -1 or to an empty size, rect, text or list. Texts from the PDF and from the test both pass
 * through squeeze before they are compared.
 */
#include "support/PdfProbe.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace probe {

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // Waits at most two minutes; whatever the tool wrote to standard output by then is returned,
    // and standard error is dropped.
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pageCount(const QString& pdf)
{
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
    // -1 when pdfinfo printed no "Pages:" line, as when the file is no PDF at all.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QSizeF pageSizePt(const QString& pdf, int page)
{
    const QString out = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                        QString::number(page), pdf});
    // With -f and -l, pdfinfo prints one "Page N size: W x H pts" line per page, so the page
    // number goes into the pattern; a page past the last gives no match and an empty size.
    const auto m = QRegularExpression(QStringLiteral("Page\\s+%1 size:\\s+([\\d.]+) x ([\\d.]+) pts").arg(page)).match(out);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

QString squeeze(const QString& text)
{
    // NFKC folds full-width forms, so U+FF5E already becomes "~" here; U+301C is not folded that
    // way, so it is mapped by hand below.
    QString s = text.normalized(QString::NormalizationForm_KC);
    // IPAex draws U+FF5E and U+301C with one glyph, and the PDF's text map
    // names it by the wave dash; both read as the same mark.
    s.replace(QChar(0x301C), u'~');
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

QString pageText(const QString& pdf, int page)
{
    return squeeze(run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-f"), QString::number(page),
                                                     QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")}));
}

QRectF wordBox(const QString& pdf, int page, const QString& word)
{
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                                           QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    QXmlStreamReader xml(html);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("word")) continue;
        // The attributes are read before readElementText, because that call moves the reader past
        // the word's end tag.
        const auto a = xml.attributes();
        const QRectF box(QPointF(a.value(QStringLiteral("xMin")).toDouble(), a.value(QStringLiteral("yMin")).toDouble()),
                         QPointF(a.value(QStringLiteral("xMax")).toDouble(), a.value(QStringLiteral("yMax")).toDouble()));
        if (squeeze(xml.readElementText()) == squeeze(word)) return box;
    }
    return {};
}

QStringList fonts(const QString& pdf)
{
    QStringList out;
    const QStringList lines = run(QStringLiteral("pdffonts"), {pdf}).split(u'\n');
    // The first two lines are pdffonts' heading and its rule of dashes.
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList cols = lines.at(i).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // The "emb" column is counted from the end, since sub, uni and the two numbers of the
        // object ID follow it, while the type column before it can span several words.
        if (cols.size() >= 5) out << cols.first() + u' ' + cols.at(cols.size() - 5);
    }
    return out;
}

QStringList barcodes(const QString& pdf, int page)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    // Renders the one page to base + ".png" inside a temporary folder that is removed when dir
    // goes out of scope.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page),
                                     QStringLiteral("-l"), QString::number(page), pdf, base});
    QStringList codes = run(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), base + QStringLiteral(".png")})
                            .split(u'\n', Qt::SkipEmptyParts);
    // zbarimg prints one code per line; sorting them means a test does not depend on where the
    // codes lie on the page.
    codes.sort();
    return codes;
}

} // namespace probe
