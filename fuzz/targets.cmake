# The fuzz targets: fuzz/<name>.cpp defines LLVMFuzzerTestOneInput. Shared by
# the libFuzzer build (fuzz/CMakeLists.txt) and the replay tests (replay.cmake).
set(TAVIXRES_FUZZ_TARGETS
  xlate_fuzz
  path_fuzz
  activity_key_fuzz
  identifiers_fuzz
  string_fuzz)
# The tool's decode and encode, through the library the tool is built from.
set(TAVIXRES_FUZZ_TOOL_TARGETS
  decode_fuzz
  encode_fuzz)
set(TAVIXRES_FUZZ_TOOL_LIBRARY tavixcli)
