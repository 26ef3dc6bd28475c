// The identification text of the library.
#include "tavixres.h"

#ifndef TAVIXRES_VERSION
#error "the build defines TAVIXRES_VERSION, TAVIXRES_DRIVER and TAVIXRES_BUILT"
#endif

// The build stamp comes from the build, which honours SOURCE_DATE_EPOCH.
extern "C" const char tavixresIdentification[] =
    "@(#)tavixres " TAVIXRES_VERSION " - Staff resolution value records - driver " TAVIXRES_DRIVER
    " - built " TAVIXRES_BUILT;
