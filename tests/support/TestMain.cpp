// Test main: every test runs on Qt's offscreen platform with the program's
// own application object, so an error that leaves a handler is caught and
// shown as in the program; and a box shown while the main database is held
// fails the test.
#include "platform/Dialogs.h"
#include "platform/GuardedApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    GuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // A box shown while the main database is held fails the test that shows it.
    Dialogs::setBreachReporter([](const QString& report) { ADD_FAILURE() << report.toStdString(); });
    return RUN_ALL_TESTS();
}
