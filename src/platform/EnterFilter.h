#pragma once
// In input windows Enter moves the focus to the next control, as Tab does.
#include <QObject>

class QWidget;

class EnterFilter : public QObject {
    Q_OBJECT
public:
    explicit EnterFilter(QObject* parent = nullptr) : QObject(parent) {}
    // Installs the filter on every child of a window that takes text input.
    static void install(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
