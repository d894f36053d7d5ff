#pragma once
// The application object. No error ends the program: an exception that
// leaves an event handler is caught here, whatever the failing action left
// open is rolled back, the error is shown through the dialogs layer, and
// the program and its windows go on.
#include <QApplication>
#include <QLocale>
#include <QString>
#include <exception>

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The locale the program runs in, set as the default at start: Japanese
    // (Japan), numbers without grouping.
    static QLocale programLocale();
    // Qt's own texts (file, colour and print choosers, an input field's
    // menu) in the locale's language; where Qt has no translation for it,
    // in Japanese like every other text of the program. True when loaded.
    static bool loadQtTranslations(const QLocale& locale);

    // Rolls back, puts the cursor back and shows the error of a failed action.
    static void recover(std::exception_ptr error);
    // The text shown for an error: its own message, never a bare type name.
    static QString errorText(std::exception_ptr error);
};
