#pragma once
// The book window over the look-up fixture on a fixed day (9:00, 10 June
// 2024): a test fills the library, then shows the window.
#include "catalogue/BookPanel.h"
#include "catalogue/U_FBOOK.h"
#include "data/LookupFixture.h"
#include "platform/Clock.h"

#include <QLineEdit>
#include <memory>

namespace booktest {

class BookWindowTest : public lookuptest::LookupTest {
protected:
    void SetUp() override
    {
        Clock::setFixed(QDateTime(QDate(2024, 6, 10), QTime(9, 0)));
        LookupTest::SetUp();
    }
    void TearDown() override
    {
        window.reset();
        Clock::setFixed(QDateTime());
    }

    void showWindow()
    {
        window = std::make_unique<TFBOOK>(dm());
        window->FormShow();
    }
    QLineEdit* box(const char* column) { return window->panel()->box(QLatin1String(column)); }

    std::unique_ptr<TFBOOK> window;
};

} // namespace booktest
