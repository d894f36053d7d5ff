/*
 * Has zint encode the text as Code 39 without a check character. It then turns the first row of
 * the symbol's modules into run lengths of alternating bars and spaces. The deleter frees the
 * symbol on every return, and modules sums the runs back to the symbol's width.
 */
#include "platform/report/Code39.h"

#include <zint.h>
#include <memory>

namespace report {

namespace {
struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

bool moduleSet(const zint_symbol& s, int x)
{
    // Module x of row 0 is bit x%8 of byte x/8, so x=10 reads bit 2 of byte 1.
    return (s.encoded_data[0][x >> 3] >> (x & 7)) & 1;
}
} // namespace

QVector<quint8> Code39::bars(const QString& data)
{
    if (data.isEmpty()) return {};
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    symbol->symbology = BARCODE_CODE39;
    symbol->option_2 = 0;   // no check character
    const QByteArray bytes = data.toLatin1();
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                        int(bytes.size())) >= ZINT_ERROR)
        return {};
    QVector<quint8> out;
    bool current = moduleSet(*symbol, 0);
    // A pattern must start with a bar, so a leading space yields an empty result.
    if (!current) return {};
    quint8 run = 0;
    for (int x = 0; x < symbol->width; ++x) {
        const bool set = moduleSet(*symbol, x);
        // Each change of colour closes the current run, so modules 1,0,0,1 give the runs 1,2,1.
        if (set != current) {
            out.push_back(run);
            run = 0;
            current = set;
        }
        ++run;
    }
    // The last run has no colour change after it, so it is closed here.
    out.push_back(run);
    return out;
}

int Code39::modules(const QVector<quint8>& bars)
{
    int n = 0;
    for (quint8 b : bars) n += b;
    return n;
}

} // namespace report
