#pragma once
// Prints a Document on a QPrinter at 100 %: the paper is set to the
// report's page size and nothing is scaled to fit.
#include "platform/report/Document.h"

#include <QPageLayout>

class QPrinter;

namespace report {

class ReportPrinter {
public:
    // The page layout of the report: its size, portrait or landscape as it lies, no margins.
    static QPageLayout pageLayout(const Document& doc);
    // Sets the printer's paper to the report's page (before the print dialog).
    static void setUp(const Document& doc, QPrinter& printer);
    // Prints the pages the printer's range asks for (all when none); false when printing failed.
    static bool print(const Document& doc, QPrinter& printer);
};

} // namespace report
