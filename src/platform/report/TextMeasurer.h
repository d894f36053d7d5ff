#pragma once
// Text measurement for the layout, cached per font: the advance of every
// character is asked of Qt once per font and then summed, so laying out
// thousands of pages costs little more than walking the characters. Lines
// are broken here (spaces, and between Japanese characters) and the breaks
// are kept in the laid-out text, so that every output draws the same lines.
#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

namespace report {

class TextMeasurer {
public:
    class Font {
    public:
        explicit Font(const QFont& font);
        double advance(QChar c);          // mm
        double lineHeight() const { return m_lineHeight; }
        double width(QStringView text, double letterSpacing);

    private:
        QFontMetricsF m_metrics;
        std::vector<float> m_advance;     // per UTF-16 unit, -1 until asked
        double m_lineHeight;
    };

    Font& font(const QFont& font);

    // Breaks the text into lines no wider than widthMm; returns the number of
    // lines and writes the text with a line feed at every break into out.
    static int wrap(Font& font, double letterSpacing, const QString& text, double widthMm, QString& out);

private:
    std::unordered_map<std::string, std::unique_ptr<Font>> m_fonts;
};

} // namespace report
