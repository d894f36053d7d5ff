#pragma once
// The memory-budgeted child of MemoryBudget.h for work that only answers
// yes or no: a reader that runs away with memory, or crashes, fails its test
// instead of ending the test program.
//
//   const ChildBudget::Outcome o = ChildBudget::run(256 << 20, [] { return parse(hostile).ok(); });
//   EXPECT_TRUE(o.ok()) << o.text();
#include "support/MemoryBudget.h"

#include <QString>

namespace ChildBudget {

struct Outcome {
    BoundedRun run;
    bool ok() const { return run.passed(); }
    QString text() const { return ok() ? QStringLiteral("ok") : QString::fromStdString(run.why()); }
};

// Runs `work` in a child allowed `budget` bytes of address space beyond what
// the process holds now.
inline Outcome run(qint64 budget, const std::function<bool()>& work)
{
    const qint64 budgetMb = (budget + (1 << 20) - 1) >> 20;
    return {runWithMemoryBudget(budgetMb, [&work] { return work() ? std::string() : std::string("the child's check failed"); })};
}

} // namespace ChildBudget
