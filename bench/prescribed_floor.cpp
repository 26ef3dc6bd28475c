// The prescribed floors (prescribed_floor.h). Like the Reset twins, they are
// built into the twins' library with the library's own objects, flags and
// link-time optimisation: every string copy and probe here is the very code
// that the library's operators inline, and each frame is the bench's copy of
// the library's (prescribed_frame.h), built the same way.
#include "prescribed_floor.h"

#include "prescribed_frame.h"

namespace {

// Spells out a record's encode and decode as bare Put and Get calls, with a frame around each
// traced operation. PrescribedEncode writes the type, path count, paths, four levels and key;
// GetRecord reads them back in that order for both decodes. Only the order ties the two sides
// together, so a change to one needs the same change in the other.
constexpr char kFile[] = "bench/prescribed";

void PutPath(TavStream& s, const bench::PrescribedItems::Path& p) {
  BENCH_FRAME(kFile, "path");
  // These copies are part of the cost being measured. Declared after the frame, they are destroyed
  // before it closes.
  const TavString name(p.name);
  const TavString group(p.systemGroup);
  s.Put(name).Put(group).Put(p.type).Put(p.link).Put(p.closure).Put(p.member);
}

void PutKey(TavStream& s, const bench::PrescribedItems& items) {
  BENCH_FRAME(kFile, "key");
  const TavString name(items.fullName);
  s.Put(name).PutVarOpaque(items.atid, 16).Put(items.atidNumber).Put(items.block);
  s.PutVarOpaque(items.biid1, 16).PutVarOpaque(items.biid2, 16).Put(items.kind);
}

void GetPath(TavStream& s, TavPathList& paths) {
  // Declared outside the inner block so that the frame closes before the path is appended.
  TavPath path;
  {
    BENCH_FRAME(kFile, "path");
    long number = 0;
    s.Get(path.name).Get(path.systemGroup).Get(number);
    path.type = static_cast<TavEntityType::Type>(number);
    s.Get(number);
    path.link = static_cast<TavLinkType::Type>(number);
    s.Get(number);
    path.closureType = static_cast<TavClosure::Type>(number);
    s.Get(number);
    path.memberID = static_cast<std::uint32_t>(number);
  }
  paths.push_back(path);
}

void GetKey(TavStream& s, TavString& name) {
  BENCH_FRAME(kFile, "key");
  char oid[16];
  long number = 0;
  s.Get(name);
  s.GetVarOpaque(oid, sizeof(oid));
  // Number and block land in the same variable: the reads only move the stream on, and just the
  // name is kept.
  s.Get(number).Get(number);
  s.GetVarOpaque(oid, sizeof(oid));
  s.GetVarOpaque(oid, sizeof(oid));
  s.Get(number);
}

void GetRecord(TavStream& s, TavPathList& paths, TavString& name) {
  BENCH_FRAME(kFile, "record");
  long number = 0;
  // The second read overwrites the first: with type 1 and 3 paths, number ends as 3, the count.
  s.Get(number).Get(number);
  const unsigned long count = static_cast<std::uint32_t>(number);
  BENCH_FRAME_DETAIL("count ", count);
  for (unsigned long i = 0; i < count; ++i) GetPath(s, paths);
  s.Get(number).Get(number).Get(number).Get(number);
  GetKey(s, name);
}

}  // namespace

void bench::PrescribedEncode(TavStream& s, const PrescribedItems& items) {
  BENCH_FRAME(kFile, "record");
  s.Put(items.qType).Put(static_cast<long>(items.paths.size()));
  BENCH_FRAME_DETAIL("count ", items.paths.size());
  for (const PrescribedItems::Path& p : items.paths) PutPath(s, p);
  s.Put(items.levels[0]).Put(items.levels[1]).Put(items.levels[2]).Put(items.levels[3]);
  PutKey(s, items);
}

// Nothing is emptied first, so paths are added to those already in the record: decoding 3 paths
// twice into one record leaves 6.
void bench::PrescribedDecode(TavStream& s, TavXlateAssignmentData& record) {
  GetRecord(s, record.resolutionData.paths, record.activityKey.fullName);
}

void bench::PrescribedDecodeReset(TavStream& s, TavXlateAssignmentData& record) {
  TavPathList& paths = record.resolutionData.paths;
  TavString& name = record.activityKey.fullName;
  {
    BENCH_FRAME(kFile, "reset");
    {
      // BENCH_FRAME declares a variable of fixed name, so each nested frame needs its own block,
      // which also closes it before the next opens.
      BENCH_FRAME(kFile, "reset data");
      record.resolutionData.ResetQType();
      paths.clear();
      record.resolutionData.ResetLevels();
      record.resolutionData.ResetLevelMembers();
    }
    {
      BENCH_FRAME(kFile, "reset key");
      // GetKey later replaces this empty string, yet the assignment must stay: its cost belongs to
      // the reset.
      name = "";
      record.activityKey.ResetAtid();
      record.activityKey.ResetBiid();
      record.activityKey.ResetKind();
    }
    record.strings.clear();
  }
  // The reset frame is closed by now, so the record frame follows it and is not nested in it.
  GetRecord(s, paths, name);
}
