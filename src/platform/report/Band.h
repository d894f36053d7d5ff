#pragma once
// A horizontal strip of a report template holding objects at positions in mm
// relative to the band's top-left corner. Which band prints where is given by
// its type (see Report).
#include "platform/report/ReportObject.h"

#include <QString>
#include <memory>
#include <vector>

namespace report {

class Band {
public:
    enum Type {
        ReportTitle,   // first page only, at the top
        PageHeader,    // every page; sees the first record of its page
        ColumnHeader,  // below the page header, on the first page or on every page
        GroupHeader,   // when the group's value changes (Report::groupHeader)
        MasterData,    // once per record
        GroupFooter,   // after the group's last record, with its [COUNT] and [SUM(x)]
        Summary,       // after the last record, with the overall [COUNT] and [SUM(x)]
        PageFooter,    // every page, at the bottom margin
    };

    Band(Type type, double heightMm) : m_type(type), m_height(heightMm) {}

    ReportObject& text(double x, double y, double w, double h, const QString& text);
    ReportObject& text(double x, double y, double w, double h, TextFn text);
    ReportObject& line(double x1, double y1, double x2, double y2);
    ReportObject& rect(double x, double y, double w, double h);      // frame; .background() fills
    ReportObject& picture(double x, double y, double w, double h, const QString& path = {});
    // Code 39 of the data; its width follows from the data and the scale, h includes the digits.
    ReportObject& barcode(double x, double y, double h, const QString& data);
    ReportObject& barcode(double x, double y, double h, TextFn data);

    // The band grows to its tallest text (word-wrapped or multi-line).
    Band& stretch(bool on = true) { m_stretch = on; return *this; }
    // Group header: the group starts on a new page (except the first group).
    Band& startNewPage(bool on = true) { m_newPage = on; return *this; }
    // Column header: print on every page rather than on the first only.
    Band& everyPage(bool on = true) { m_everyPage = on; return *this; }
    Band& setHeight(double mm) { m_height = mm; return *this; }

    Type type() const { return m_type; }
    double height() const { return m_height; }
    bool stretches() const { return m_stretch; }
    bool startsNewPage() const { return m_newPage; }
    bool onEveryPage() const { return m_everyPage; }
    const std::vector<std::unique_ptr<ReportObject>>& objects() const { return m_objects; }
    ReportObject* find(const QString& name) const;

private:
    ReportObject& add(ReportObject::Kind kind, QRectF rect);

    Type m_type;
    double m_height;
    bool m_stretch = false;
    bool m_newPage = false;
    bool m_everyPage = false;
    std::vector<std::unique_ptr<ReportObject>> m_objects;
};

} // namespace report
