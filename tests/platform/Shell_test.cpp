// A file is handed to the desktop through xdg-open; a desktop without a
// program for it must be reported, not counted as opened. A stand-in
// xdg-open on PATH plays the desktop.
#include "platform/Shell.h"
#include "platform/Spreadsheet.h"

#include "support/TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class FakeDesktop {
public:
    explicit FakeDesktop(const QString& script) : m_path(qgetenv("PATH"))
    {
        QFile f(m_bin.file(QStringLiteral("xdg-open")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\necho \"$1\" > '" + m_bin.file(QStringLiteral("opened")) + "'\n" + script + "\n").toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (m_bin.path() + QStringLiteral(":")).toUtf8() + m_path);
    }
    ~FakeDesktop() { qputenv("PATH", m_path); }
    QString opened() const
    {
        QFile f(m_bin.file(QStringLiteral("opened")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }

private:
    TempFolder m_bin;
    QByteArray m_path;
};

struct DesktopCase {
    const char* script;
    bool opened;
};

TEST(Shell, AFileCountsAsOpenedOnlyWhenTheDesktopHadAProgramForIt)
{
    const DesktopCase cases[] = {
        {"exit 0", true},    // handed to the program
        {"exit 3", false},   // no program for the type
        {"exit 4", false},   // the program failed to start
    };
    for (const DesktopCase& c : cases) {
        TempFolder out;
        const QString file = out.file(QStringLiteral("一覧.xlsx"));
        Spreadsheet::Workbook book;
        ASSERT_TRUE(book.saveAs(file));
        FakeDesktop desktop(QString::fromUtf8(c.script));
        EXPECT_EQ(Shell::openFile(file), c.opened) << c.script;
        EXPECT_EQ(desktop.opened(), file);
        // A temporary workbook nobody will read is not left behind.
        auto app = Spreadsheet::Application::create();
        EXPECT_EQ(app->showFile(file, true), c.opened) << c.script;
        EXPECT_EQ(QFile::exists(file), c.opened) << c.script;
        app->quit();
    }
}

} // namespace
