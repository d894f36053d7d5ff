#pragma once
// Non-visual holder of the start-up password routine.
class TDM;
class TPW;

class TPassChk {
public:
    TPassChk(TDM& dm, TPW& pw);
    // True = go on; false = the password was refused (the caller ends the
    // program without a message).
    bool StartInt();

private:
    TDM& m_dm;
    TPW& m_pw;
};
