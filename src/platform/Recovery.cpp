#include "platform/Recovery.h"

#include <QList>
#include <QPointer>

namespace Recovery {
namespace {

struct Entry {
    QPointer<QObject> owner;
    const QObject* key;
    std::function<void()> routine;
};

QList<Entry>& entries()
{
    static QList<Entry> list;
    return list;
}

} // namespace

void add(QObject* owner, std::function<void()> routine)
{
    entries().append({owner, owner, std::move(routine)});
}

void remove(QObject* owner)
{
    entries().removeIf([owner](const Entry& e) { return e.key == owner; });
}

void runAll()
{
    entries().removeIf([](const Entry& e) { return e.owner.isNull(); });
    // A copy: a routine may register or remove others.
    const QList<Entry> now = entries();
    for (const Entry& e : now) {
        if (e.owner.isNull()) continue;
        try {
            e.routine();
        } catch (...) {
            // Recovery is best effort; the error being reported matters more.
        }
    }
}

} // namespace Recovery
