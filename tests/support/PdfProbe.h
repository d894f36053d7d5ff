#pragma once
// Reads exported PDFs back with poppler's and zbar's command-line tools.
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace probe {

QString run(const QString& program, const QStringList& args);
int pageCount(const QString& pdf);
QSizeF pageSizePt(const QString& pdf, int page = 1);
// Text of one page (1-based), NFKC-normalised, whitespace removed.
QString pageText(const QString& pdf, int page);
// Bounding box in points of the first word that is exactly `word` on a page.
QRectF wordBox(const QString& pdf, int page, const QString& word);
// Fonts listed by pdffonts: "name embedded" pairs.
QStringList fonts(const QString& pdf);
// Barcodes zbarimg reads on a page rendered at 300 dpi, as "TYPE:data", sorted.
QStringList barcodes(const QString& pdf, int page);
// NFKC and no whitespace: how texts are compared with what pdftotext gives.
QString squeeze(const QString& text);

} // namespace probe
