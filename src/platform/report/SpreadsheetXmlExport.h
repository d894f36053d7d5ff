#pragma once
// Writes a Document as a spreadsheet in the 2003 XML spreadsheet format:
// one worksheet for the whole report, the laid-out texts in rows and columns
// (a row per distinct top edge, a column per distinct left edge, across all
// pages, so page heads and footers are kept), with their fonts, alignment
// and backgrounds.
#include "platform/report/Document.h"

#include <QString>
#include <functional>

namespace report {

class SpreadsheetXmlExport {
public:
    using Progress = std::function<bool(int page, int pageCount)>;
    static bool write(const Document& doc, const QString& path, QString* error = nullptr, const Progress& progress = {});
};

} // namespace report
