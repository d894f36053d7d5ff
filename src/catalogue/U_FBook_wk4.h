#pragma once
// Bulk code change: within a range of book numbers, one master code (NDC
// class, storage location, funding source or acquisition source) is replaced
// by another; a blank code stands for "none".
#include <QDialog>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class TDM;

class TFBook_wk4 : public QDialog {
    Q_OBJECT
public:
    explicit TFBook_wk4(TDM& dm, QWidget* parent = nullptr);

    void RunClick();   // 変換実行

    QButtonGroup* items() const { return m_items; }   // 0 NDC, 1 保管場所, 2 購入財源, 3 受入先
    QLineEdit* beforeBox() const { return m_before; }
    QLineEdit* afterBox() const { return m_after; }
    QLineEdit* fromBox() const { return m_from; }
    QLineEdit* toBox() const { return m_to; }

private:
    TDM& m_dm;
    QButtonGroup* m_items = nullptr;
    QLineEdit* m_before = nullptr;
    QLineEdit* m_after = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
};
