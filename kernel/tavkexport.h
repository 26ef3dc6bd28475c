// Export macro of libtavkernn, the engine kernel.
#ifndef TAVKEXPORT_H
#define TAVKEXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define TAVKERNN_API __attribute__((visibility("default")))
#else
#define TAVKERNN_API
#endif

#endif  // TAVKEXPORT_H
