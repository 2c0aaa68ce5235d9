# The fuzz targets: for each name, tests/fuzz/fuzz_<name>.cpp holds LLVMFuzzerTestOneInput,
# tests/fuzz/corpus/<name>/ its seed inputs, and QUELLIN_FUZZ_SOURCES_<name> the program's own
# files it compiles in (relative to the repository root; Qt Core is linked).
set(QUELLIN_FUZZ_TARGETS)

list(APPEND QUELLIN_FUZZ_TARGETS parse_reply split_lines)
set(QUELLIN_FUZZ_SOURCES_parse_reply scan/query.cpp)
set(QUELLIN_FUZZ_SOURCES_split_lines scan/textfile.cpp)
