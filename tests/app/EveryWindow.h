#pragma once
// Every window the main menu opens, by the caption of its button: those of
// the registry and the two the menu makes itself. Tests that go over every
// window take them from here, so that a window added later is covered.
#include "app/FeatureWindows.h"
#include "app/U_Head1.h"
#include "app/U_testFM.h"
#include "platform/Sql.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

// Window captions read as text in the names of the tests over every window.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }
QT_END_NAMESPACE

namespace everywindow {

// Points every outside service a window may call at a closed local port, so
// that no test reaches the network.
inline void keepServicesLocal(const QString& programFolder)
{
    QSettings ini(programFolder + QStringLiteral("Quira.ini"), QSettings::IniFormat);
    for (const char* key : {"Lookup/NdlBaseUrl", "Lookup/MarcBaseUrl", "Lookup/RakutenBaseUrl", "Maker/Site"})
        ini.setValue(QString::fromLatin1(key), QStringLiteral("http://127.0.0.1:9"));
}

// The two windows the menu opens itself rather than through the registry.
inline const QHash<QString, FeatureWindows::Factory>& menuOwnWindows()
{
    static const QHash<QString, FeatureWindows::Factory> windows{
        {QStringLiteral("初期設定"), [](TDM& dm, QWidget* parent) -> QDialog* { return new THead1(dm, parent); }},
        {QStringLiteral("TestTransaction"), [](TDM& dm, QWidget* parent) -> QDialog* { return new TtestFM(dm, parent); }},
    };
    return windows;
}

inline QStringList allCaptions() { return FeatureWindows::captions() + QStringList(menuOwnWindows().keys()); }

inline FeatureWindows::Factory factoryOf(const QString& caption)
{
    return FeatureWindows::has(caption) ? FeatureWindows::find(caption) : menuOwnWindows().value(caption);
}

// Runs an action as an event, so that an error leaving it meets the
// application's guard exactly as a click's would; then lets the events it
// posted run.
inline void deliver(const std::function<void()>& action)
{
    bool started = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            started = true;
            action();
        },
        Qt::QueuedConnection);
    for (int i = 0; i < 1000 && !started; ++i) QApplication::processEvents();
    EXPECT_TRUE(started);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Makes the window of a caption, runs its opening query as the menu does
// (a query that fails leaves the window open, as the menu's guard would) and
// shows it, all delivered as a click's event.
inline QPointer<QDialog> openWindow(const QString& caption, TDM& dm, QWidget* parent)
{
    QPointer<QDialog> window;
    deliver([&] {
        window = factoryOf(caption)(dm, parent);
        if (const auto opener = FeatureWindows::queryOpener(caption)) {
            try {
                opener(window);
            } catch (const Sql::Error&) {
            }
        }
        window->show();
    });
    return window;
}

} // namespace everywindow
