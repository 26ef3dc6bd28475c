// Scalar adapters of TavStream: every number travels as one 32-bit item of
// Put(long), every string as one item of the string primitive.
//
// int, unsigned int, unsigned long, long and TavActImplKind::Type send their
// 32 bits unchanged, so an item written through one reads back through any
// other with the same bits; the unsigned ones hand Put(long) those bits as a
// signed 32-bit value (4294967295 as -1). A short is widened with its sign going out and
// cut to its low 16 bits coming in. Readers other than long& and TavString&
// go through a temporary: the target is untouched when the read fails. There
// is deliberately no extraction into int&.
#ifndef TAVKSTRM_H
#define TAVKSTRM_H

#include "tavkenum.h"
#include "tavkernn.h"
#include "tavkstr.h"

TAVIXRES_API TavStream& operator<<(TavStream& s, short value);
TAVIXRES_API TavStream& operator>>(TavStream& s, short& value);
TAVIXRES_API TavStream& operator<<(TavStream& s, long value);
TAVIXRES_API TavStream& operator>>(TavStream& s, long& value);
TAVIXRES_API TavStream& operator<<(TavStream& s, int value);
TAVIXRES_API TavStream& operator<<(TavStream& s, unsigned int value);
TAVIXRES_API TavStream& operator<<(TavStream& s, unsigned long value);
TAVIXRES_API TavStream& operator>>(TavStream& s, unsigned int& value);
TAVIXRES_API TavStream& operator>>(TavStream& s, unsigned long& value);
TAVIXRES_API TavStream& operator<<(TavStream& s, TavActImplKind::Type value);
TAVIXRES_API TavStream& operator>>(TavStream& s, TavActImplKind::Type& value);
/// Takes the string by value: the copy shares the caller's bytes.
TAVIXRES_API TavStream& operator<<(TavStream& s, TavString value);
TAVIXRES_API TavStream& operator>>(TavStream& s, TavString& value);

#endif  // TAVKSTRM_H
