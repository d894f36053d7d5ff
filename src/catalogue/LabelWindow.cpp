#include "catalogue/LabelWindow.h"

#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Sql.h"

LabelWindow::LabelWindow(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {}

LabelWindow::~LabelWindow() = default;

void LabelWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_loaded) FormShow();
}

void LabelWindow::done(int result)
{
    FormClose();
    QDialog::done(result);
}

const Regist& LabelWindow::begin(const QString& table, const QString& createSql, int registNo)
{
    m_loaded = true;
    m_dm.DropTable(table);
    Sql::exec(m_dm.hmDb(), createSql);
    m_regist = std::make_unique<Regist>(m_dm, registNo);
    return *m_regist;
}
