#pragma once
// The frame of the label windows: each fills a work table of its own and
// remembers its inputs between uses. The inputs are read when the window is
// first shown and written back when it closes. Every label window offers the
// skipped positions of a used sheet and extra margins.
#include <QDialog>
#include <memory>

class QBoxLayout;
class QGroupBox;
class QLineEdit;
class Regist;
class TDM;

namespace report {
class Report;
}

class LabelWindow : public QDialog {
    Q_OBJECT
public:
    ~LabelWindow() override;

    virtual void FormShow() = 0;     // new work table, remembered inputs
    virtual void FormClose() = 0;    // writes the remembered inputs back
    // The sheet of labels over the filled work table.
    virtual void buildReport(report::Report& r) = 0;

    QLineEdit* skip() const { return m_skip; }
    QLineEdit* top() const { return m_top; }
    QLineEdit* left() const { return m_left; }

protected:
    LabelWindow(TDM& dm, QWidget* parent);

    void done(int result) override;
    void showEvent(QShowEvent* event) override;

    // Starts a use: an empty work table made by `createSql` in place of
    // `table`, and the remembered inputs of row `registNo`.
    const Regist& begin(const QString& table, const QString& createSql, int registNo);

    // Shows the sheet of labels in the preview.
    void preview();

    // Adds to `into` "スキップマージンの設定", the number of positions to skip
    // on a used sheet, and "余白調整", extra top and left margins starting at
    // `marginText`; returns the margin box. The fields tidy themselves when left.
    QGroupBox* addAdjustments(QWidget* parent, QBoxLayout* into, const QString& marginText);

    TDM& m_dm;
    std::unique_ptr<Regist> m_regist;
    QLineEdit* m_skip = nullptr;
    QLineEdit* m_top = nullptr;
    QLineEdit* m_left = nullptr;

private:
    bool m_loaded = false;
};
