/*
 * Base of the label windows. The first time the window opens it calls FormShow, and every close
 * through done calls FormClose first. begin rebuilds the work table in the hm database, loads the
 * Regist record for the given number and marks the window loaded. preview builds a new report on
 * each call through buildReport. addAdjustments adds the skip count and the top and left margin
 * edits, each tidied to a whole number when left.
 */
#include "catalogue/LabelWindow.h"

#include "catalogue/LabelSheet.h"
#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"
#include "platform/Forms.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

LabelWindow::LabelWindow(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm) {}

LabelWindow::~LabelWindow() = default;

void LabelWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormShow runs only on the opening show and only until begin has marked the window loaded.
    if (Forms::opens(event) && !m_loaded) FormShow();
}

void LabelWindow::done(int result)
{
    // FormClose runs before the dialog closes on every path, 閉じる included.
    FormClose();
    QDialog::done(result);
}

const Regist& LabelWindow::begin(const QString& table, const QString& createSql, int registNo)
{
    m_loaded = true;
    // The work table is dropped and then created again from createSql, so it starts empty on each
    // load.
    m_dm.DropTable(table);
    Sql::exec(m_dm.hmDb(), createSql);
    // A new Regist for registNo replaces any earlier one; the returned reference is valid as long
    // as the window holds it.
    m_regist = std::make_unique<Regist>(m_dm, registNo);
    return *m_regist;
}

void LabelWindow::preview()
{
    // A fresh report is built on each preview, so the current inputs are used.
    report::Report r;
    buildReport(r);
    r.showReport(this);
}

QGroupBox* LabelWindow::addAdjustments(QWidget* parent, QBoxLayout* into, const QString& marginText)
{
    auto* skipBox = new QGroupBox(QStringLiteral("スキップマージンの設定"), parent);
    auto* skipRow = new QHBoxLayout(skipBox);
    // The skip count takes at most two characters and starts at "0".
    m_skip = LabelSheet::numberEdit(skipBox, 2, QStringLiteral("0"));
    skipRow->addWidget(m_skip);
    skipRow->addWidget(new QLabel(QStringLiteral("用紙の途中から印刷する場合のスキップ数"), skipBox));
    LabelSheet::integerOnLeave(m_skip);
    into->addWidget(skipBox);

    auto* margins = new QGroupBox(QStringLiteral("余白調整"), parent);
    auto* row = new QHBoxLayout(margins);
    row->addWidget(new QLabel(QStringLiteral("上端"), margins));
    m_top = LabelSheet::numberEdit(margins, 2, marginText);
    row->addWidget(m_top);
    row->addWidget(new QLabel(QStringLiteral("左端"), margins));
    m_left = LabelSheet::numberEdit(margins, 2, marginText);
    row->addWidget(m_left);
    LabelSheet::integerOnLeave(m_top);
    LabelSheet::integerOnLeave(m_left);
    into->addWidget(margins);
    return margins;
}
