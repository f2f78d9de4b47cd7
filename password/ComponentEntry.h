// The one symbol each component shows to the program that loads it; everything else in
// the component stays hidden (see the version scripts in CMakeLists.txt).
#pragma once

#define QELM_COMPONENT_ENTRY extern "C" __attribute__((visibility("default")))
