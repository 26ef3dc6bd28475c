// The mark of the members that libtavixres defines and exports.
#ifndef FOREIGN_TAVIXRES_EXPORT_H
#define FOREIGN_TAVIXRES_EXPORT_H

#ifdef __GNUC__
#define TAVIXRES_API __attribute__((visibility("default")))
#else
#define TAVIXRES_API
#endif

#endif
