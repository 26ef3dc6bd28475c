#!/usr/bin/env python3
"""What gdb's `print` shows of the library's values with its pretty-printers.

gdb stops gdb_records in Inspect() and prints main's values; each output must
be the expected one exactly, with no Python exception on the way.

  gdb_printers_test.py --gdb GDB --program PROG build --auto-load DIR --tavix TAVIX --work WORK
      the build tree's library, with the build tree's auto-load directory;
      also a string of every byte against tavix's text of it
  gdb_printers_test.py --gdb GDB --program PROG prefix --build BUILD --work WORK
      cmake --install into a prefix, the library loaded from there and gdb
      given that prefix's auto-load directory, as a gdb installed there has
  gdb_printers_test.py --gdb GDB --program PROG package --build BUILD --source SRC --work WORK
      as root: the Debian packages (cpack) installed with dpkg -i into a
      throwaway overlay of this system, where SRC is built with pkg-config and
      a plain `gdb -batch` runs it; exits 77 (skipped) as a user or where no
      overlay can be mounted
"""
import argparse
import glob
import os
import re
import shlex
import subprocess
import sys
import tempfile

HOSTILE = r'"Müller \"q\" \\ \x01\x1b[31m\x7f\xff\xc2\x9b\x00z"'
HOSTILE_ASCII = HOSTILE.replace("ü", r"\xc3\xbc")
PATHS = (
    '{name = "finance", systemGroup = "acme", type = 10, link = 2, closureType = 1, memberID = 7}',
    '{name = "", systemGroup = <null>, type = 11, link = -1, closureType = 0, memberID = 4294967295}',
    "{name = %s, systemGroup = \"acme\", type = 12, link = 0, closureType = 3, memberID = 42}"
    % HOSTILE,
)
KEY = (
    '{fullName = "invoice.approve", atid = {oid = 5f708192a3b4c5d6e7f8091a2b3c4d5e, number = -7}, '
    "block = 3, biid = {oid1 = 0112233445566778899aabbccddeef00, "
    "oid2 = f00112233445566778899aabbccddeef}, kind = 1}"
)
NULL_OID = "0" * 32
FRESH_KEY = (
    "{fullName = <null>, atid = {oid = %s, number = 0}, block = 0, biid = {oid1 = %s, oid2 = %s}, "
    "kind = 0}" % (NULL_OID, NULL_OID, NULL_OID)
)

# (expression, what print shows), exactly.
CASES = [
    ("null", "<null>"),
    ("empty", '""'),
    ("name", '"finance"'),
    ("hostile", HOSTILE),
    ("nullBinary", "<null>"),
    ("binary", HOSTILE),
    ("nullOid", NULL_OID),
    ("btid", "a0b1c2d3e4f5061728394a5b6c7d8e9f"),
    ("btid.oid", "a0b1c2d3e4f5061728394a5b6c7d8e9f"),
    ("record.activityKey.biid", "{oid1 = 0112233445566778899aabbccddeef00, "
     "oid2 = f00112233445566778899aabbccddeef}"),
    ("record.activityKey", KEY),
    ("person", "{name = %s, assignReason = -2}" % HOSTILE),
    ("record.resolutionData.paths._data[0]", PATHS[0]),
    ("record.resolutionData.paths._data[1]", PATHS[1]),
    ("record.resolutionData.paths._data[2]", PATHS[2]),
    ("record.strings", 'TavSequence of length 3, capacity 3 = {"finance", <null>, ""}'),
    ("record", "{resolutionData = {qType = 26, paths = TavSequence of length 3, capacity 3 = "
     "{%s, %s, %s}, lowerLevel = 2, upperLevel = -5, lowerLevelMember = 1, upperLevelMember = 9}, "
     "activityKey = %s, strings = TavSequence of length 3, capacity 3 = "
     '{"finance", <null>, ""}}' % (PATHS + (KEY,))),
    ("fresh", "{resolutionData = {qType = 0, paths = TavSequence of length 0, capacity 0, "
     "lowerLevel = -1, upperLevel = -1, lowerLevelMember = 0, upperLevelMember = 0}, "
     "activityKey = %s, strings = TavSequence of length 0, capacity 0}" % FRESH_KEY),
    # gdb's own formats still apply to the members, and /r shows the raw value.
    ("/x person.assignReason", "0xfffffffe"),
    ("/r btid", re.compile(r"\{oid = \{_data = .*\}\}")),
]

# Garbage: the printers read within bounds and say what is wrong.
ERROR = r"<error: %s>"
GARBAGE_CASES = [
    ("*(TavString*)&unmappedRep",
     re.compile(ERROR % r"cannot read the representation at 0x8: Cannot access memory at .*")),
    ("*(TavString*)&badLength",
     re.compile(ERROR % r"representation at 0x[0-9a-f]+: length 4 beyond its room 3")),
    ("*(TavBinary*)&badCount",
     re.compile(ERROR % r"representation at 0x[0-9a-f]+: reference count 0")),
    ("*(TavString*)&badHuge",
     re.compile(ERROR % r"cannot read 200 bytes at 0x10: Cannot access memory at address 0x10")),
    # 4 GiB that can be read: the first 200 bytes (print elements), then "...".
    ("*(TavString*)&readableHuge", '"r' + r"\x00" * 199 + '"...'),
    ("*(TavPathList*)&sizePastCapacity",
     "<error: sequence of length 5, capacity 2, at most 44739242>"),
    ("*(TavStringList*)&capacityPastMost",
     "<error: sequence of length 1, capacity 18446744073709551615, at most 1073741823>"),
    ("*(TavPathList*)&noStorage", "<error: sequence of capacity 4 without storage>"),
    ("*(TavPathList*)&unmappedElements",
     re.compile(ERROR % r"cannot read 2 elements at 0x10: Cannot access memory at address 0x10")),
]


def fail(message):
    print("gdb_printers_test: " + message, file=sys.stderr)
    sys.exit(1)


def run(cmd, **kwargs):
    result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            errors="replace", **kwargs)
    if result.returncode != 0:
        fail("%s failed (status %d):\n%s" % (shlex.join(cmd), result.returncode, result.stdout))
    return result.stdout


def gdb_prints(gdb, program, expressions, setup=(), run_args="", env=None, plain=False):
    """What `print EXPR` shows for each expression, in gdb stopped in Inspect()."""
    cmd = [gdb, "-batch"] if plain else [gdb, "-nx", "-batch"]
    for command in setup:
        cmd += ["-iex", command]
    for command in ("set print pretty off", "set width 0", "set height 0", "break Inspect",
                    "run " + run_args, "frame 1"):
        cmd += ["-ex", command]
    for expression in expressions:
        cmd += ["-ex", "print " + expression]
    cmd += ["-ex", "info pretty-printer", "-ex", "info sharedlibrary", "-ex", "kill", program]
    result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    out = result.stdout.decode("utf-8", "surrogateescape")
    err = result.stderr.decode("utf-8", "surrogateescape")
    if result.returncode != 0 or "Python Exception" in out + err or "Traceback" in out + err:
        fail("gdb failed (status %d): %s\n%s%s" % (result.returncode, shlex.join(cmd), out, err))
    # The printers are the library's: loaded for its objfile, not by hand.
    if not re.search(r"^objfile .*/libtavixres\.so[.0-9]* pretty-printers:\n  tavixres$", out,
                     re.M):
        fail("gdb did not load the printers for libtavixres by itself:\n" + out + err)
    values = re.findall(r"^\$\d+ = (.*)$", out, re.M)
    if len(values) != len(expressions):
        fail("gdb printed %d values for %d expressions:\n%s%s"
             % (len(values), len(expressions), out, err))
    return out, dict(zip(expressions, values))


def check(cases, shown):
    failures = []
    for expression, expected in cases:
        got = shown[expression]
        ok = expected.fullmatch(got) if isinstance(expected, re.Pattern) else got == expected
        if not ok:
            want = expected.pattern if isinstance(expected, re.Pattern) else expected
            failures.append("print %s\n  shows    %s\n  expected %s" % (expression, got, want))
    if failures:
        fail("%d of %d values differ:\n%s" % (len(failures), len(cases), "\n".join(failures)))


def utf8_env(lang):
    env = dict(os.environ)
    env.pop("LC_ALL", None)
    env["LANG"] = lang
    return env


def check_all(gdb, program, setup=(), env=None, plain=False):
    """The whole table, in a UTF-8 locale and in one that is not."""
    cases = CASES + GARBAGE_CASES
    base = dict(env if env is not None else os.environ)
    out, shown = gdb_prints(gdb, program, [e for e, _ in cases], setup,
                            env=dict(base, LANG="C.UTF-8"), plain=plain)
    check(cases, shown)
    # A terminal that is not UTF-8 gets every byte from 0x80 up as \xNN.
    ascii_cases = [(e, HOSTILE_ASCII) for e in ("hostile", "binary")]
    ascii_env = {k: v for k, v in base.items() if not k.startswith("LC_")}
    ascii_env["LANG"] = "C"
    _, shown = gdb_prints(gdb, program, [e for e, _ in ascii_cases], setup, env=ascii_env,
                          plain=plain)
    check(ascii_cases, shown)
    print("gdb_printers_test: %d values as expected" % (len(cases) + len(ascii_cases)))
    return out


def auto_load(directory):
    return ["set auto-load scripts-directory " + directory, "set auto-load safe-path " + directory]


def build_mode(args):
    setup = auto_load(args.auto_load)
    check_all(args.gdb, args.program, setup)
    # A string of every byte, unlimited, against tavix's text form of it:
    # the same bytes, inside the quotes (it holds no double quote).
    os.makedirs(args.work, exist_ok=True)
    capture = os.path.join(args.work, "sweep.tav")
    out, shown = gdb_prints(args.gdb, args.program, ["every"],
                            setup + ["set print elements unlimited"], run_args=capture,
                            env=utf8_env("C.UTF-8"))
    decoded = subprocess.run([args.tavix, "decode", capture], stdout=subprocess.PIPE, check=True)
    line = decoded.stdout.decode("utf-8", "surrogateescape")
    start = "path #1: with name "
    end = ", system group: acme, type: 10,"
    if start not in line or end not in line:
        fail("tavix decode wrote an unexpected line: %r" % line)
    tool = line[line.index(start) + len(start):line.rindex(end)]
    printed = shown["every"]
    if printed != '"' + tool + '"':
        fail("gdb and tavix show a string differently:\n  gdb   %s\n  tavix \"%s\"" % (printed, tool))
    for escape in (r"\x00", r"\x1f", r"\x7f", r"\xc2\x9b", r"\xed\xa0\x80", r"\\", "é", "\xa0",
                   "😀"):
        if escape not in printed:
            fail("the string of every byte shows no %r: %s" % (escape, printed))
    print("gdb_printers_test: a string of every byte shows as tavix shows it")


def multiarch_libdir(prefix):
    found = glob.glob(os.path.join(prefix, "lib", "**", "libtavixres.so.*.*.*"), recursive=True)
    if len(found) != 1:
        fail("found %s under %s" % (found or "no libtavixres", prefix))
    return found[0]


def prefix_mode(args):
    prefix = os.path.join(os.path.abspath(args.work), "prefix")
    run(["cmake", "-E", "rm", "-rf", prefix])
    run(["cmake", "--install", args.build, "--prefix", prefix])
    library = multiarch_libdir(prefix)
    script = os.path.join(prefix, "share", "gdb", "auto-load") + library + "-gdb.py"
    if not os.path.isfile(script):
        fail("cmake --install put no %s" % script)
    # The printers go with the development files.
    development = os.path.join(os.path.abspath(args.work), "development")
    run(["cmake", "-E", "rm", "-rf", development])
    run(["cmake", "--install", args.build, "--prefix", development, "--component", "Development"])
    if not glob.glob(os.path.join(development, "share/gdb/auto-load", development.lstrip("/"),
                                  "lib/**/libtavixres.so.*-gdb.py"), recursive=True):
        fail("the Development component holds no printers")
    env = dict(os.environ, LD_LIBRARY_PATH=os.path.dirname(library))
    out = check_all(args.gdb, args.program,
                    auto_load(os.path.join(prefix, "share", "gdb", "auto-load")), env=env)
    if not re.search(r"^0x.* " + re.escape(os.path.dirname(library)) + r"/libtavixres\.so", out,
                     re.M):
        fail("gdb did not load the installed library:\n" + out)
    print("gdb_printers_test: the library and printers installed in %s" % prefix)


OVERLAY = r"""
set -euo pipefail
root=$1 upper=$2 work=$3 packages=$4 test=$5 source=$6
mount -t overlay overlay -o "lowerdir=/,upperdir=$upper,workdir=$work" "$root"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
chroot "$root" dpkg -i "$packages"/*.deb >"$packages/dpkg.log" 2>&1 || { cat "$packages/dpkg.log"; exit 1; }
chroot "$root" python3 "$test" --gdb gdb --program /tmp/gdb_records system --source "$source"
"""


def package_mode(args):
    if os.geteuid() != 0:
        print("gdb_printers_test: skipped: installing the packages into an overlay of the system "
              "needs root (CI runs it as root)")
        sys.exit(77)
    work = os.path.abspath(args.work)
    run(["cmake", "-E", "rm", "-rf", work])
    packages = os.path.join(work, "packages")
    os.makedirs(packages)
    run(["cpack", "--config", os.path.join(args.build, "CPackConfig.cmake"), "-G", "DEB",
         "-B", os.path.join(work, "cpack")])
    debs = glob.glob(os.path.join(work, "cpack", "*.deb"))
    wanted = [d for d in debs if re.search(r"/lib(tavixres|tavkernn-standin)(\d+|-dev)_", d)]
    if len(wanted) != 4:
        fail("expected 4 packages among %s" % debs)
    for deb in wanted:
        os.link(deb, os.path.join(packages, os.path.basename(deb)))
    dev = [d for d in wanted if "/libtavixres-dev_" in d][0]
    listing = run(["dpkg-deb", "-c", dev])
    if not re.search(r" \./usr/share/gdb/auto-load/usr/lib/[^ ]*/libtavixres\.so\.\d+\.\d+\.\d+-gdb\.py$",
                     listing, re.M):
        fail("libtavixres-dev holds no printers where gdb loads them:\n" + listing)
    for d in ("root", "upper", "overlay-work"):
        os.makedirs(os.path.join(work, d))
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                            'mount -t overlay overlay -o "lowerdir=/,upperdir=$1,workdir=$2" "$3"',
                            "sh", os.path.join(work, "upper"), os.path.join(work, "overlay-work"),
                            os.path.join(work, "root")],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if probe.returncode != 0:
        print("gdb_printers_test: skipped: no overlay of the system can be mounted here: "
              + probe.stdout.strip())
        sys.exit(77)
    run(["cmake", "-E", "rm", "-rf", os.path.join(work, "upper"), os.path.join(work, "overlay-work")])
    for d in ("upper", "overlay-work"):
        os.makedirs(os.path.join(work, d))
    try:
        out = run(["unshare", "--mount", "--propagation", "private", "bash", "-c", OVERLAY, "bash",
                   os.path.join(work, "root"), os.path.join(work, "upper"),
                   os.path.join(work, "overlay-work"), packages, os.path.abspath(__file__),
                   os.path.abspath(args.source)])
        print(out, end="")
    finally:
        run(["cmake", "-E", "rm", "-rf", os.path.join(work, "upper"),
             os.path.join(work, "overlay-work")])


def system_mode(args):
    """Inside the overlay: a user's program built from the packages, a plain gdb."""
    flags = run(["pkg-config", "--cflags", "--libs", "tavixres"]).split()
    run(["g++", "-std=c++17", "-g", "-O0", args.source, "-o", args.program] + flags)
    linked = run(["ldd", args.program])
    if not re.search(r"libtavixres\.so\.\d+ => (/usr)?/lib/", linked):
        fail("the program does not load the installed library:\n" + linked)
    check_all(args.gdb, args.program, plain=True)
    print("gdb_printers_test: a plain gdb -batch shows the values with the installed packages")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--gdb", required=True)
    parser.add_argument("--program", required=True)
    modes = parser.add_subparsers(dest="mode", required=True)
    build = modes.add_parser("build")
    build.add_argument("--auto-load", required=True)
    build.add_argument("--tavix", required=True)
    build.add_argument("--work", required=True)
    prefix = modes.add_parser("prefix")
    prefix.add_argument("--build", required=True)
    prefix.add_argument("--work", required=True)
    package = modes.add_parser("package")
    package.add_argument("--build", required=True)
    package.add_argument("--source", required=True)
    package.add_argument("--work", required=True)
    system = modes.add_parser("system")
    system.add_argument("--source", required=True)
    args = parser.parse_args()
    {"build": build_mode, "prefix": prefix_mode, "package": package_mode,
     "system": system_mode}[args.mode](args)


if __name__ == "__main__":
    main()
