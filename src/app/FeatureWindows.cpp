#include "app/FeatureWindows.h"

#include "circulation/U_Fgyoumu1.h"

#include <QHash>

namespace FeatureWindows {
namespace {

template <typename Window>
Factory make()
{
    return [](TDM& dm, QWidget* parent) -> QDialog* { return new Window(dm, parent); };
}

// One line per feature window: the caption of its button and its class.
const QHash<QString, Factory>& registry()
{
    static const QHash<QString, Factory> r{
        {QStringLiteral("貸出・返却・予約"), make<TFgyoumu1>()},
    };
    return r;
}

} // namespace

Factory find(const QString& caption) { return registry().value(caption); }
bool has(const QString& caption) { return registry().contains(caption); }

} // namespace FeatureWindows
