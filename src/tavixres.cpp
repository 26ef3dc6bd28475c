// The identification text of the library.
#include "tavixres.h"
#include "tavixres_built.h"

#ifndef TAVIXRES_DRIVER
#error "the build defines TAVIXRES_DRIVER"
#endif

// The version is the header's; the build time is the link's (the build writes
// tavixres_built.h just before it links, honouring SOURCE_DATE_EPOCH).
extern "C" const char tavixresIdentification[] =
    "@(#)tavixres " TAVIXRES_VERSION " - Staff resolution value records - driver " TAVIXRES_DRIVER
    " - built " TAVIXRES_BUILT;
