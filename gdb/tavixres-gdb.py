# gdb pretty-printers for libtavixres's values and records.
#
# Installed as <datadir>/gdb/auto-load/<libdir>/libtavixres.so.<version>-gdb.py,
# where gdb loads it by itself when it loads the library; `source` it to use it
# by hand. What each type shows:
#
#   TavString, TavBinary  <null>, or the counted bytes in double quotes: printable
#                         UTF-8 as it is, a backslash as \\, a double quote as \",
#                         every control and every byte that is not part of
#                         well-formed UTF-8 as \xNN (tavix's text form, quoted);
#                         at most `print elements` bytes, then ...
#   TavOID, TavBTID       32 lower-case hexadecimal digits, as the kernel's text
#   TavBIID, TavATID      their members by name
#   TavSequence           its elements, as std::vector's printer shows them
#   TavPath and records   their members by name, enumerations as numbers
#
# What it reads is bounded: a representation or a sequence that cannot be read,
# or whose counts contradict each other, shows as <error: ...> instead.
# `print/r` shows any of them raw.

import re

import gdb
import gdb.printing

# The bytes read of one value when `print elements` is unlimited.
UNLIMITED_BYTES = 1 << 20


def _limit():
    """gdb's `print elements`, or UNLIMITED_BYTES when it is unlimited."""
    try:
        limit = gdb.parameter("print elements")
    except RuntimeError:
        limit = None
    return limit if limit else UNLIMITED_BYTES


def _utf8_length(data, i):
    """The length of the well-formed multi-byte UTF-8 sequence at data[i], or 0.

    Python's strict decoder refuses exactly what is not well-formed: overlong
    forms, surrogates and anything past U+10FFFF.
    """
    lead = data[i]
    if 0xC2 <= lead <= 0xDF:
        n = 2
    elif 0xE0 <= lead <= 0xEF:
        n = 3
    elif 0xF0 <= lead <= 0xF4:
        n = 4
    else:
        return 0
    try:
        data[i : i + n].decode("utf-8", "strict")
    except UnicodeDecodeError:
        return 0
    return n if i + n <= len(data) else 0


def _utf8_host():
    try:
        return gdb.host_charset().upper().replace("-", "") == "UTF8"
    except (AttributeError, gdb.error):
        return True


def shown(data):
    """The bytes as tavix shows a string's bytes, inside double quotes.

    On a host whose character set is not UTF-8, every byte from 0x80 up is
    written as \\xNN, so that what gdb writes is what the terminal can show.
    """
    utf8 = _utf8_host()
    out = ['"']
    i = 0
    while i < len(data):
        c = data[i]
        n = _utf8_length(data, i) if c >= 0x80 and utf8 else 0
        # U+0080 to U+009F are the C1 controls, CSI among them.
        if n and not (c == 0xC2 and data[i + 1] < 0xA0):
            out.append(data[i : i + n].decode("utf-8"))
            i += n
            continue
        if c == 0x5C:
            out.append("\\\\")
        elif c == 0x22:
            out.append('\\"')
        elif 0x20 <= c < 0x7F:
            out.append(chr(c))
        else:
            out.append("\\x%02x" % c)
        i += 1
    out.append('"')
    return "".join(out)


def _address(value):
    return "0x%x" % int(value)


def _read(address, length):
    return bytes(gdb.selected_inferior().read_memory(address, length))


class CountedPrinter:
    """TavBinary and TavString: null, or the representation's counted bytes."""

    def __init__(self, val):
        self.val = val

    def to_string(self):
        try:
            rep_ptr = self.val["_pRep"]
            null = int(rep_ptr) == 0
        except gdb.error as e:
            return "<error: cannot read the value: %s>" % e
        if null:
            return "<null>"
        try:
            rep = rep_ptr.dereference()
            data = rep["_pData"]
            length = int(rep["_len"])
            room = int(rep["_allocLen"])
            count = int(rep["_refCount"])
        except gdb.error as e:
            return "<error: cannot read the representation at %s: %s>" % (_address(rep_ptr), e)
        if length > room:
            return "<error: representation at %s: length %d beyond its room %d>" % (
                _address(rep_ptr), length, room)
        if count <= 0:
            return "<error: representation at %s: reference count %d>" % (_address(rep_ptr), count)
        if length and int(data) == 0:
            return "<error: representation at %s: %d bytes at a null pointer>" % (
                _address(rep_ptr), length)
        wanted = min(length, _limit())
        try:
            text = _read(int(data), wanted) if wanted else b""
        except gdb.error as e:
            return "<error: cannot read %d bytes at %s: %s>" % (wanted, _address(data), e)
        return shown(text) + ("..." if wanted < length else "")


class OidPrinter:
    """TavOID, and TavBTID through its one OID: the 16 bytes in hexadecimal."""

    def __init__(self, val):
        self.val = val

    def to_string(self):
        oid = self.val["oid"] if self.val.type.strip_typedefs().tag == "TavBTID" else self.val
        try:
            return bytes(int(oid["_data"][i]) & 0xFF for i in range(16)).hex()
        except gdb.error as e:
            return "<error: cannot read the OID: %s>" % e


def _shown_member(value):
    """Enumerations as the signed numbers the records print; the rest as it is."""
    if value.type.strip_typedefs().code == gdb.TYPE_CODE_ENUM:
        return value.cast(gdb.lookup_type("int"))
    return value


class MembersPrinter:
    """A value shown as its members, by name, in order."""

    def __init__(self, val, members):
        self.val = val
        self.members = members

    def to_string(self):
        return None

    def children(self):
        for name in self.members or _data_members(self.val.type):
            yield name, _shown_member(self.val[name])


def _data_members(type_):
    """The non-static data members of `type_`, in declaration order, as the
    debug information names them: the records' own description of their
    fields, so no list of them is kept here."""
    return tuple(f.name for f in type_.strip_typedefs().fields()
                 if not f.is_base_class and hasattr(f, "bitpos") and f.name)


# The types shown by their members: None for all their data members, or the
# members to show. A path shows the six fields that its accessors read (its
# descriptor's other members are left to print/r).
MEMBERS = {
    "TavBIID": None,
    "TavATID": None,
    "TavPath": ("name", "systemGroup", "type", "link", "closureType", "memberID"),
    "TavActivityKey": None,
    "TavResolvedPerson": None,
    "TavResolutionData": None,
    "TavXlateAssignmentData": None,
}


class SequencePrinter:
    """TavSequence<T, MaxSize>: its elements, as std::vector's printer shows them."""

    def __init__(self, val):
        self.val = val
        self.error = None
        try:
            self.data = val["_data"]
            self.size = int(val["_size"])
            self.capacity = int(val["_capacity"])
        except gdb.error as e:
            self.error = "<error: cannot read the sequence: %s>" % e
            return
        most = self._max_size()
        if self.size > self.capacity or (most is not None and self.capacity > most):
            self.error = "<error: sequence of length %d, capacity %d%s>" % (
                self.size, self.capacity, "" if most is None else ", at most %d" % most)
        elif self.capacity and int(self.data) == 0:
            self.error = "<error: sequence of capacity %d without storage>" % self.capacity
        else:
            # gdb gives up a whole print at an element it cannot read: the
            # elements it would show are read here first.
            shown = min(self.size, _limit())
            try:
                if shown:
                    _read(int(self.data), shown * self.data.type.target().sizeof)
            except gdb.error as e:
                self.error = "<error: cannot read %d elements at %s: %s>" % (
                    shown, _address(self.data), e)

    def _max_size(self):
        """The sequence's MaxSize, when the debug information names it."""
        try:
            return int(self.val.type.strip_typedefs().template_argument(1))
        except (gdb.error, RuntimeError, TypeError):
            return None

    def to_string(self):
        if self.error:
            return self.error
        return "TavSequence of length %d, capacity %d" % (self.size, self.capacity)

    def children(self):
        if self.error:
            return
        for i in range(self.size):
            yield "[%d]" % i, (self.data + i).dereference()

    def display_hint(self):
        return None if self.error else "array"


class Printers(gdb.printing.PrettyPrinter):
    """libtavixres's values and records."""

    SEQUENCE = re.compile(r"^TavSequence<.*>$")

    def __init__(self):
        names = ["TavBinary", "TavString", "TavOID", "TavBTID", "TavSequence"] + sorted(MEMBERS)
        super().__init__("tavixres", [gdb.printing.SubPrettyPrinter(n) for n in names])

    def __call__(self, val):
        tag = val.type.strip_typedefs().unqualified().tag
        if not tag:
            return None
        if tag in ("TavBinary", "TavString"):
            return CountedPrinter(val)
        if tag in ("TavOID", "TavBTID"):
            return OidPrinter(val)
        if tag in MEMBERS:
            return MembersPrinter(val, MEMBERS[tag])
        if self.SEQUENCE.match(tag):
            return SequencePrinter(val)
        return None


def register(objfile):
    """Adds the printers to `objfile`, or to the program space when it is None."""
    gdb.printing.register_pretty_printer(objfile or gdb.current_progspace(), Printers(), replace=True)


register(gdb.current_objfile())
