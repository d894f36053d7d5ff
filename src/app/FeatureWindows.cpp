#include "app/FeatureWindows.h"

#include "circulation/U_FNAME.h"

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
        {QStringLiteral("利用者登録"), make<TFNAME>()},
    };
    return r;
}

} // namespace

Factory find(const QString& caption) { return registry().value(caption); }
bool has(const QString& caption) { return registry().contains(caption); }

} // namespace FeatureWindows
