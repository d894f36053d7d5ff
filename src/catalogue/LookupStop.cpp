/*
 * Sets up a cancellable progress window and a stop check that polls it. stopped() asks whichever
 * stop check is current.
 */
#include "catalogue/LookupStop.h"

#include "platform/Net.h"
#include "platform/Progress.h"

LookupStop::LookupStop(const QString& label)
{
    // An outer run already has a current check, so no second window or check is made.
    if (Net::StopCheck::current()) return;
    m_progress = std::make_unique<RunProgress>(label);
    m_progress->allowCancel(QStringLiteral("中止"));
    m_stop = std::make_unique<Net::StopCheck>([p = m_progress.get()] {
        p->update();
        return p->cancelled();
    });
}

bool LookupStop::stopped() const
{
    const Net::StopCheck* check = Net::StopCheck::current();
    return check && check->stopRequested();
}

// The check goes before the window it asks.
LookupStop::~LookupStop() { m_stop.reset(); }
