// A stand-in MPR.DLL that records its arguments and changes nothing.
#include "PasswordComponents.h"
#include "StandInRecord.h"

extern "C" __attribute__((visibility("default"))) DWORD PwdChangePasswordA(const char* passwordKind, HWND parent,
                                                                          DWORD reserved1, DWORD reserved2)
{
    // A null kind is recorded as "(null)", because a null pointer for %s is undefined behaviour;
    // the casts give each %u the unsigned int it expects.
    RecordCall("PwdChangePasswordA %s %u %u %u", passwordKind ? passwordKind : "(null)", static_cast<unsigned>(parent),
               static_cast<unsigned>(reserved1), static_cast<unsigned>(reserved2));
    return 0;
}
