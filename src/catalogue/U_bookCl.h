#pragma once
// Sets the spine-label colour code of every book at once, from its NDC main
// class or from its storage location.
#include <QDialog>

class QButtonGroup;
class TDM;

class TbookCl : public QDialog {
    Q_OBJECT
public:
    enum Choice { Ndc, Location };

    TbookCl(TDM& dm, QWidget* parent = nullptr);

    void Button1Click();   // 実　　行

    QButtonGroup* choice() const { return m_choice; }

private:
    TDM& m_dm;
    QButtonGroup* m_choice = nullptr;
};
