#include "platform/Progress.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>

void waitUntilIdle()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTimer::singleShot(0, [] { QApplication::restoreOverrideCursor(); });
}

RunProgress::RunProgress(const QString& label, qint64 total, qint64 showAfterMs)
    : m_label(label), m_total(total), m_showAfterMs(showAfterMs)
{
    m_clock.start();
    m_waitCursor = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (m_waitCursor) QApplication::setOverrideCursor(Qt::WaitCursor);
}

RunProgress::~RunProgress()
{
    m_dialog.reset();
    if (m_waitCursor) QApplication::restoreOverrideCursor();
}

void RunProgress::update()
{
    const qint64 now = m_clock.elapsed();
    if (now < m_showAfterMs || (m_lastPaint && now - m_lastPaint < 100) ||
        !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    m_lastPaint = now;
    if (!m_dialog) {
        m_dialog = std::make_unique<QProgressDialog>(m_label, m_cancelText, 0, 0, QApplication::activeWindow());
        m_dialog->setAutoReset(false);
        m_dialog->setWindowTitle(QStringLiteral("処理中"));
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setMinimumDuration(0);
        m_dialog->show();
    }
    // Percent steps keep the bar's range in an int whatever the row count.
    if (m_total > 0) {
        m_dialog->setMaximum(100);
        m_dialog->setValue(int(qMin<qint64>(99, m_done * 100 / m_total)));
    }
    // Paint and keep the windows painted; input other than painting waits,
    // unless the window has a cancel button to be pressed.
    QCoreApplication::processEvents(m_cancelText.isEmpty() ? QEventLoop::ExcludeUserInputEvents
                                                           : QEventLoop::AllEvents);
}

bool RunProgress::cancelled() const { return m_dialog && m_dialog->wasCanceled(); }
