# The fuzz targets: for each name, tests/fuzz/fuzz_<name>.cpp holds LLVMFuzzerTestOneInput,
# tests/fuzz/corpus/<name>/ its seed inputs, and QUELLIN_FUZZ_SOURCES_<name> the program's own
# files it compiles in (relative to the repository root; Qt Core is linked, and core/error.cpp,
# the errors every unit throws, is compiled into each).
set(QUELLIN_FUZZ_TARGETS)

list(APPEND QUELLIN_FUZZ_TARGETS parse_reply split_lines)
set(QUELLIN_FUZZ_SOURCES_parse_reply scan/query.cpp scan/codepage.cpp)
set(QUELLIN_FUZZ_SOURCES_split_lines core/textfile.cpp)

list(APPEND QUELLIN_FUZZ_TARGETS version userini)
set(QUELLIN_FUZZ_SOURCES_version sources/version.cpp core/displaytext.cpp)
set(QUELLIN_FUZZ_SOURCES_userini sources/gameconfig.cpp core/textfile.cpp)

list(APPEND QUELLIN_FUZZ_TARGETS settings)
set(QUELLIN_FUZZ_SOURCES_settings core/inifile.cpp core/settings.cpp core/textfile.cpp
    core/displaytext.cpp core/allsettings.cpp core/settingskeys.cpp core/updatehostname.cpp
    core/ipv4.cpp)

list(APPEND QUELLIN_FUZZ_TARGETS host_file)
set(QUELLIN_FUZZ_SOURCES_host_file scan/hostlist.cpp core/textfile.cpp core/displaytext.cpp)

list(APPEND QUELLIN_FUZZ_TARGETS http_answer)
set(QUELLIN_FUZZ_SOURCES_http_answer sources/httpanswer.cpp core/displaytext.cpp core/textfile.cpp)

# The list server's parsers of what strangers send: the announcement form, and the request's
# route and decision; and its configuration file.
list(APPEND QUELLIN_FUZZ_TARGETS announce_form listd_request listd_config)
set(QUELLIN_FUZZ_SOURCES_announce_form listd/announceform.cpp core/ipv4.cpp)
set(QUELLIN_FUZZ_SOURCES_listd_request listd/requestrules.cpp listd/announceform.cpp
    listd/addresspolicy.cpp listd/ratelimits.cpp core/ipv4.cpp scan/resolver.cpp
    core/reservednames.cpp)
set(QUELLIN_FUZZ_SOURCES_listd_config listd/listdconfig.cpp core/inifile.cpp core/textfile.cpp)

# The list server's reading of a request's Accept-Encoding header.
list(APPEND QUELLIN_FUZZ_TARGETS accept_encoding)
set(QUELLIN_FUZZ_SOURCES_accept_encoding listd/acceptencoding.cpp)

# The hosts a start of the main program hands over: its request and its arguments.
list(APPEND QUELLIN_FUZZ_TARGETS add_host_request)
set(QUELLIN_FUZZ_SOURCES_add_host_request app/startupargs.cpp core/ipv4.cpp)
