// A stand-in PASSWORD.CPL whose check always answers QELM_CHECK_ANSWER.
#include "PasswordComponents.h"
#include "StandInRecord.h"

extern "C" __attribute__((visibility("default"))) BOOL VerifyScreenSavePwd(HWND saverWindow)
{
    RecordCall("VerifyScreenSavePwd %u", static_cast<unsigned>(saverWindow));
    return QELM_CHECK_ANSWER;
}
