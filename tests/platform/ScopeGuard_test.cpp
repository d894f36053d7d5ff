/*
 * Checks that ScopeGuard runs its callback when the scope ends, whether it ends normally or by a
 * throw, and that it does not run after dismiss(). disabledDuring returns such a guard, which
 * turns the control back on, and WaitCursor holds an override cursor only while it lives.
 */
#include "platform/ScopeGuard.h"

#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(ScopeGuard, PutsStateBackOnEveryPathUnlessDismissed)
{
    int restored = 0;
    {
        ScopeGuard g([&] { ++restored; });
    }
    EXPECT_EQ(restored, 1);
    try {
        ScopeGuard g([&] { ++restored; });
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(restored, 2);
    {
        ScopeGuard g([&] { ++restored; });
        // After dismiss() the guard's destructor skips the callback, so the count stays at 2.
        g.dismiss();
    }
    EXPECT_EQ(restored, 2);
    // A restoring step that fails does not replace the error being unwound.
    EXPECT_THROW(
        {
            ScopeGuard g([] { throw std::logic_error("restore failed"); });
            throw std::runtime_error("the action's error");
        },
        std::runtime_error);
}

TEST(ScopeGuard, ControlIsOffDuringTheRunAndOnAfterAFailure)
{
    QPushButton run(QStringLiteral("実行"));
    try {
        // The guard's destructor runs while the throw unwinds, which is why the button is enabled
        // again in the catch.
        const ScopeGuard on = disabledDuring(&run);
        EXPECT_FALSE(run.isEnabled());
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(run.isEnabled());
    { const ScopeGuard none = disabledDuring(nullptr); }
    {
        WaitCursor wait;
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
