#pragma once
// The group "名称の背景色" of the barcode label windows: seven choices of
// colours for the name printed on each label; "その他" shows a swatch (a
// double click picks its colour) and a list of standard text colours.
#include <QColor>
#include <QGroupBox>

class QButtonGroup;
class QComboBox;
class QLabel;

class NameColourBox : public QGroupBox {
    Q_OBJECT
public:
    enum Choice { None = -1, White, Black, Blue, Red, Yellow, Green, Other };

    explicit NameColourBox(QWidget* parent = nullptr);

    int choice() const;                   // None when nothing is chosen
    void setChoice(int choice);           // out of range: nothing chosen
    QColor otherBackground() const { return m_otherBackground; }
    void setOtherBackground(const QColor& c);
    QColor otherText() const;
    void setOtherText(const QColor& c);
    // Background and text colour of the name for the current choice.
    QColor background() const;
    QColor text() const;

    // Handlers.
    void SwatchDoubleClick();             // colour dialog for "その他"'s background

    QWidget* otherArea() const { return m_otherArea; }
    QButtonGroup* choices() const { return m_choices; }
    QComboBox* textColours() const { return m_textColours; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showOther();

    QButtonGroup* m_choices = nullptr;
    QWidget* m_otherArea = nullptr;
    QLabel* m_swatch = nullptr;
    QComboBox* m_textColours = nullptr;
    QColor m_otherBackground = QColor(0, 0, 255);
};
