#pragma once
// Writes a Document as PDF: one PDF page per page at its exact size, texts
// as text with the fonts embedded, barcodes and rules as vectors.
#include "platform/report/Document.h"

#include <QString>
#include <functional>

namespace report {

class PdfExport {
public:
    // progress(page, pageCount) is called before each page; false from it stops
    // the export: no file is written and the result is false, *error empty.
    using Progress = std::function<bool(int page, int pageCount)>;
    // False with a message in *error when the file cannot be written.
    static bool write(const Document& doc, const QString& path, QString* error = nullptr, const Progress& progress = {});
    // Puts right the text maps of a PDF that Qt wrote (a report printed to a
    // file from the print dialog), so that its text copies and searches as
    // printed; write() does the same to its own file. False when the file
    // cannot be read or rewritten.
    static bool fixTextMaps(const QString& path);
};

} // namespace report
