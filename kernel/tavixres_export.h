// Export macro of libtavixres.
//
// The library is built with hidden visibility: only declarations marked
// TAVIXRES_API are part of its dynamic symbol table.
#ifndef TAVIXRES_EXPORT_H
#define TAVIXRES_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define TAVIXRES_API __attribute__((visibility("default")))
#else
#define TAVIXRES_API
#endif

#endif  // TAVIXRES_EXPORT_H
