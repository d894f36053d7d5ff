// Worksheet: cells kept by row and column, texts that read as plain numbers
// stored as numbers.
#include "platform/Worksheet.h"

namespace Spreadsheet {

// Texts a number cell gives back exactly as they were typed.
// -?(0|[1-9][0-9]*)(\.[0-9]*[1-9])?, at most 11 characters; checked by
// hand, as every cell of a large sheet passes here.
bool isPlainNumber(const QString& text)
{
    const qsizetype n = text.size();
    if (n == 0 || n > 11) return false;
    auto digit = [&text](qsizetype i) { return text[i] >= u'0' && text[i] <= u'9'; };
    qsizetype i = text[0] == u'-' ? 1 : 0;
    if (i >= n || !digit(i)) return false;
    if (text[i] == u'0') {
        ++i;
    } else {
        while (i < n && digit(i)) ++i;
    }
    if (i == n) return true;
    if (text[i] != u'.' || i + 1 >= n) return false;
    for (qsizetype k = i + 1; k < n; ++k)
        if (!digit(k)) return false;
    return text[n - 1] != u'0';
}

void Worksheet::setColumnWidth(int column, double characters)
{
    if (column >= 1 && column <= kMaxColumns) m_widths[column] = characters;
}

double Worksheet::columnWidth(int column) const
{
    const auto it = m_widths.find(column);
    return it == m_widths.end() ? 0.0 : it->second;
}

bool Worksheet::setText(int row, int column, const QString& text)
{
    if (!inSheet(row, column) || text.size() > kMaxCellText) return false;
    if (isPlainNumber(text)) return setNumber(row, column, text.toDouble());
    if (text.isEmpty()) {
        m_cells.erase({row, column});
        return true;
    }
    m_cells[{row, column}] = Cell{text, 0, false};
    return true;
}

bool Worksheet::setNumber(int row, int column, double value)
{
    if (!inSheet(row, column)) return false;
    m_cells[{row, column}] = Cell{QString::number(value, 'g', 15), value, true};
    return true;
}

QString Worksheet::value(int row, int column) const
{
    const auto it = m_cells.find({row, column});
    return it == m_cells.end() ? QString() : it->second.text;
}

bool Worksheet::isNumber(int row, int column) const
{
    const auto it = m_cells.find({row, column});
    return it != m_cells.end() && it->second.isNumber;
}

int Worksheet::usedRowCount() const
{
    if (m_cells.empty()) return 1;
    return m_cells.rbegin()->first.first - m_cells.begin()->first.first + 1;
}

void Worksheet::putCell(int row, int column, Cell cell)
{
    if (inSheet(row, column)) m_cells[{row, column}] = std::move(cell);
}

} // namespace Spreadsheet
