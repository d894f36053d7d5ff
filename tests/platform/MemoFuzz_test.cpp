// Hostile and damaged memo files read in a child process with a memory
// budget: the reader gives a text for each, within bounds.
#include "platform/RichText.h"
#include "support/MemoryBudget.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// What a memo of the given text reads back as; "" when it matches.
std::string readsBack(const QByteArray& rtf, const QString& text)
{
    const RichText::Document doc = RichText::read(rtf);
    return doc.text == text ? std::string() : "read as \"" + doc.text.left(40).toStdString() + "\"";
}

} // namespace

// Twenty megabytes of "{" once took a copy of the reader's state per group.
TEST(MemoFuzz, DeepNestingTakesNoCopyPerGroup)
{
    const BoundedRun run = runWithMemoryBudget(150, [] {
        const qsizetype n = 20 * 1024 * 1024;
        std::string fault = readsBack(QByteArray(n, '{'), QString());
        if (fault.empty()) fault = readsBack("{\\rtf1 " + QByteArray(n / 2, '{') + "a" + QByteArray(n / 2, '}') + "b\\par}",
                                             QStringLiteral("ab"));
        // Groups that each change the state keep one entry each: bounded by
        // the file's bytes, and the closing braces restore each in turn.
        if (fault.empty())
            fault = readsBack("{\\rtf1 " + QByteArray("{\\uc2 ").repeated(500000) + "\\u26085 xyz" +
                                  QByteArray("}").repeated(500000) + "\\u26412 ?b}",
                              QStringLiteral("日z本b"));
        return fault;
    });
    EXPECT_TRUE(run.passed()) << run.why();
}

// A memo as the rich-edit box writes it, mutated at random (seeded): every
// file gives a text, and none takes the budget.
TEST(MemoFuzz, MutatedMemosGiveATextWithinBounds)
{
    const QByteArray memo = RichText::write(QStringLiteral("督促状\n本を返してください。\t期限：{日付}\n\\終わり"), 12);
    const QByteArray tokens[] = {"{", "}", "\\", "\\bin999999 ", "\\u-1?", "\\u99999999999 ", "\\uc99999 ", "\\'", "\\'zz",
                                 "{\\*\\unknown ", "{\\fonttbl ", "\\fs-4 ", "\\par", "\x82\xa0", "\\uc0\\u12354 "};
    std::mt19937 random(31337);
    const BoundedRun run = runWithMemoryBudget(150, [&] {
        for (int n = 0; n < 400; ++n) {
            QByteArray bytes = memo;
            const int steps = 1 + int(random() % 5);
            for (int s = 0; s < steps && !bytes.isEmpty(); ++s) {
                const qsizetype at = qsizetype(random() % quint32(bytes.size()));
                switch (random() % 4) {
                case 0: bytes[at] = char(random()); break;
                case 1: bytes.remove(at, 1 + qsizetype(random() % 16)); break;
                case 2: bytes.insert(at, bytes.mid(at, 1 + qsizetype(random() % 8)).repeated(1 + int(random() % 5000))); break;
                default: bytes.insert(at, tokens[random() % std::size(tokens)]); break;
                }
            }
            const RichText::Document doc = RichText::read(bytes);
            if (doc.text.size() > bytes.size()) return "case " + std::to_string(n) + ": more text than bytes";
        }
        return std::string();
    });
    EXPECT_TRUE(run.passed()) << run.why();
}
