#include "catalogue/BulkLookup.h"

#include "catalogue/IsbnSources.h"
#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Net.h"
#include "platform/Progress.h"
#include "platform/ScopeGuard.h"

#include <exception>

namespace BulkLookup {

void lookUpProvisional(TDM& dm, int source, const std::function<void()>& failed)
{
    TDataSet& target = *dm.Book2;
    target.Close();
    target.setFilter(QStringLiteral("yobi2=1"));
    // The silent flag and the filtered table come back on every path, so
    // later look-ups report their messages again.
    const ScopeGuard restore([&dm, &target] {
        dm.SilentLookup = 0;
        target.Cancel();
        target.Close();
        target.setFilter(QString());
    });
    try {
        target.Open();
        dm.SilentLookup = 1;
        RunProgress progress(QStringLiteral("一括引当てをしています…"), target.RecordCount());
        progress.allowCancel(QStringLiteral("中止"));
        const Net::StopCheck stop([&progress] {
            progress.update();
            return progress.cancelled();
        });
        // Each row is addressed by its number: the look-ups write into the
        // data module's row standing on it.
        for (target.First(); !target.Eof() && !progress.cancelled(); target.Next()) {
            const QString isbn = target.text(QStringLiteral("ISBN2"));
            if (!isbn.isEmpty()) IsbnSources::lookUp(dm, source, isbn, QStringLiteral("Book2"));
            progress.stepEach();
        }
    } catch (const std::exception&) {
        failed();
    }
}

} // namespace BulkLookup
