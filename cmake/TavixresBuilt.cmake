# Writes OUTPUT, the header that gives the identification text its build time:
#   cmake -DOUTPUT=FILE -P TavixresBuilt.cmake
# Run by the build just before libtavixres is linked. string(TIMESTAMP) takes
# SOURCE_DATE_EPOCH from the environment when it is set, for reproducible builds.
string(TIMESTAMP built "%Y-%m-%d %H:%M:%S UTC" UTC)
file(WRITE "${OUTPUT}.tmp" "// Written by the build: the time libtavixres was linked.\n"
  "#define TAVIXRES_BUILT \"${built}\"\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
