// tavixres: value records for staff resolution in a workflow engine.
//
// The whole public interface in one include.
#ifndef TAVIXRES_H
#define TAVIXRES_H

#include "tavixass.h"
#include "tavixres_export.h"
#include "tavixres_version.h"
#include "tavkbin.h"
#include "tavkent.h"
#include "tavkenum.h"
#include "tavkernn.h"
#include "tavkoid.h"
#include "tavkseq.h"
#include "tavkstr.h"
#include "tavkstrm.h"
#include "tavpactk.h"
#include "tavppath.h"
#include "tavpresd.h"
#include "tavpresp.h"

/// The library's identification text: "@(#)", the product and its version,
/// the title, the driver and service-pack level, and the build date and time.
extern "C" TAVIXRES_API const char tavixresIdentification[];

#endif  // TAVIXRES_H
