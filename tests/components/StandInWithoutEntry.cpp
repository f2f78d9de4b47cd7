// A stand-in PASSWORD.CPL that loads but lacks VerifyScreenSavePwd.
extern "C" __attribute__((visibility("default"))) int QelmStandInWithoutEntry() { return 1; }
