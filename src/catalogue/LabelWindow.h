#pragma once
// The frame of the label windows: each fills a work table of its own and
// remembers its inputs between uses. The inputs are read when the window is
// first shown and written back when it closes.
#include <QDialog>
#include <memory>

class Regist;
class TDM;

class LabelWindow : public QDialog {
    Q_OBJECT
public:
    ~LabelWindow() override;

    virtual void FormShow() = 0;     // new work table, remembered inputs
    virtual void FormClose() = 0;    // writes the remembered inputs back

protected:
    LabelWindow(TDM& dm, QWidget* parent);

    void done(int result) override;
    void showEvent(QShowEvent* event) override;

    // Starts a use: an empty work table made by `createSql` in place of
    // `table`, and the remembered inputs of row `registNo`.
    const Regist& begin(const QString& table, const QString& createSql, int registNo);

    TDM& m_dm;
    std::unique_ptr<Regist> m_regist;

private:
    bool m_loaded = false;
};
