#pragma once
// The confirmation the lending desk shows after a lending or a return: one
// large centred sentence on a coloured window, closed by "はい(&Y)" (which
// has the focus, so Enter, the space bar or Y closes it). Created once at
// program start; each caller sets the text and the colour, then shows it.
#include <QDialog>

class QLabel;
class QPushButton;

class Tkakunin : public QDialog {
    Q_OBJECT
public:
    explicit Tkakunin(QWidget* parent = nullptr);
    ~Tkakunin() override;

    // The instance created at program start, or nullptr when none is.
    static Tkakunin* shared();
    static void setShared(Tkakunin* window);

    void setText(const QString& text);
    QString text() const;
    void setColour(const QColor& colour);
    QColor colour() const;
    // Shows the window modally (through the dialogs layer).
    int showModal();

    QPushButton* yesButton() const { return m_yes; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_label = nullptr;
    QPushButton* m_yes = nullptr;
};
