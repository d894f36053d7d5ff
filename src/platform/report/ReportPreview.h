#pragma once
// The report preview: page navigation, zoom, print at 100 %, export to PDF
// and to spreadsheet XML. File names are asked through Dialogs::saveFileName
// and the print dialog through a replaceable hook, so tests can drive it.
#include "platform/report/Document.h"

#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace report {

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    explicit ReportPreview(std::shared_ptr<const Document> doc, QWidget* parent = nullptr);

    // Shows the print dialog for a printer already set to the report's paper;
    // true to print. The default runs QPrintDialog through Dialogs::exec.
    using PrintDialogHook = std::function<bool(QPrinter& printer, QWidget* parent)>;
    static void setPrintDialogHook(PrintDialogHook hook);   // nullptr restores the default

    const Document& document() const { return *m_doc; }
    int currentPage() const { return m_page; }              // 0-based
    double zoom() const { return m_zoom; }                  // 1.0 = 100 %

    void showPage(int index);
    void firstPage() { showPage(0); }
    void previousPage() { showPage(m_page - 1); }
    void nextPage() { showPage(m_page + 1); }
    void lastPage() { showPage(m_doc->pageCount() - 1); }
    void setZoom(double factor);
    // The toolbar's actions; false when cancelled or failed (failures are reported).
    bool print();
    bool exportPdf();
    bool exportXml();

private:
    void render();
    QString askFile(const QString& caption, const QString& suffix, const QString& filter);
    bool runWithProgress(const QString& label, const std::function<bool(const std::function<bool(int, int)>&)>& job);

    std::shared_ptr<const Document> m_doc;
    int m_page = 0;
    double m_zoom = 1.0;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_view = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pageCount = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QPushButton* m_first = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_last = nullptr;
};

} // namespace report
