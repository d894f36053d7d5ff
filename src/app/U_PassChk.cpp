#include "app/U_PassChk.h"

TPassChk::TPassChk(TDM& dm, TPW& pw) : m_dm(dm), m_pw(pw) {}

// Stand-in until the password prompt lands: every start goes on.
bool TPassChk::StartInt() { return true; }
