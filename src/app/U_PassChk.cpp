#include "app/U_PassChk.h"

#include "app/U_PW.h"
#include "app/U_SetUphoujinmei.h"
#include "data/InstallSettings.h"
#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/Sql.h"

#include <QLineEdit>

namespace {

const int defaultPassword = 8607;
// A value earlier revisions stored; it stands for the default password.
const int earlierDefault = 93517;

// The password text expected for the stored value of head.PM5: at least
// four digits, zero-padded.
QString expectedPassword(const QVariant& stored)
{
    int value = Sql::toInt(stored);
    if (value == 0 || value == earlierDefault) value = defaultPassword;
    return QString::asprintf("%.4d", value);
}

} // namespace

TPassChk::TPassChk(TDM& dm, TPW& pw) : m_dm(dm), m_pw(pw) {}

bool TPassChk::StartInt()
{
    const QString expected = expectedPassword(m_dm.headValue(QStringLiteral("PM5")));
    m_dm.OrganizationName = m_dm.headValue(QStringLiteral("meisyou")).toString();

    // Four characters, or as many as an earlier revision's longer password has.
    m_pw.Edit1()->setMaxLength(qMax(4, int(expected.size())));
    Dialogs::exec(&m_pw);
    const QString typed = m_pw.Edit1()->text();
    // The service code lets the supplier in whatever the school set; it lives
    // in the installation's settings and is never shown or written anywhere.
    const QString serviceCode =
        InstallSettings(m_dm.BaseFolder).value(QStringLiteral("Start/ServiceCode"), QStringLiteral("6093")).toString();
    if (typed != expected && (serviceCode.isEmpty() || typed != serviceCode)) return false;

    if (m_dm.OrganizationName.isEmpty()) {
        TSetUphoujinmei dialog(m_dm);
        Dialogs::exec(&dialog);
    }
    return true;
}
