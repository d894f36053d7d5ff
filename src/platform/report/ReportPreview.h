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

    // A document still being laid out: the preview shows the pages `ready`
    // counts and calls `more` from its event loop until it returns true (the
    // document complete). Printing and the exports wait for the last page;
    // called before it, they lay out the rest first.
    void follow(std::function<bool()> more, std::function<int()> ready);
    bool complete() const { return !m_more; }
    int shownPages() const { return m_ready ? m_ready() : m_doc->pageCount(); }

    int currentPage() const { return m_page; }              // 0-based
    // The document's notice as the preview shows it above the page; empty when none.
    QString notice() const;
    double zoom() const { return m_zoom; }                  // 1.0 = 100 %

    void showPage(int index);
    void firstPage() { showPage(0); }
    void previousPage() { showPage(m_page - 1); }
    void nextPage() { showPage(m_page + 1); }
    void lastPage() { showPage(shownPages() - 1); }
    void setZoom(double factor);
    // The toolbar's actions; false when cancelled or failed (failures are reported).
    bool print();
    bool exportPdf();
    bool exportXml();
    // Where the exports propose to save: the folder last saved to in this
    // session, else the user's documents.
    static QString exportFolder();
    // The size the preview opens at on a screen of the given available size.
    static QSize openingSize(const QSize& available);

private:
    void render();
    void showNotice();
    void enableOutputs();
    bool refusedAsIncomplete();
    void grow();
    void finishLayout();
    void showCount();
    QString askFile(const QString& caption, const QString& suffix, const QString& filter);
    void saveFailed(const QString& path, const QString& error);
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
    QList<QPushButton*> m_outputs;          // print and the exports
    QLabel* m_notice = nullptr;
    std::function<bool()> m_more;
    std::function<int()> m_ready;
    bool m_finishing = false;
    int m_rendered = -1;                    // the page and zoom in the view
    double m_renderedZoom = 0;
    int m_renderedGeneration = 0;
};

} // namespace report
