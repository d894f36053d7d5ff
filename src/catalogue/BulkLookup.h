#pragma once
// The batch look-up of the bulk registration, apart from its window: every
// provisional row with an ISBN is completed from the chosen sources without
// their messages, behind a progress window that can stop the run.
#include <functional>

class TDM;

namespace BulkLookup {

// "一括引当て": looks up the ISBN of every provisional row in `source` (as
// IsbnSources numbers them); each look-up writes into the data module's
// Book2, standing on its row. The user may stop the run between rows and
// within a look-up that waits on a slow service; rows done keep their data.
// A look-up that fails ends the run, and `failed` is called while the run
// still stands. Afterwards the look-ups report their messages again and
// Book2 is closed without its filter, whatever happened.
void lookUpProvisional(TDM& dm, int source, const std::function<void()>& failed);

} // namespace BulkLookup
