// The whole daemon: the store opened, the HTTP server listening, the prober and the publisher
// at work, until SIGTERM, SIGINT or SIGHUP.
#pragma once

#include "listd/listdconfig.h"

// Runs the daemon with `config` until a termination signal; returns the exit status (0 after a
// signal, 1 when the database or the listen address cannot be used). `seedCount` stand-in hosts
// are written into an empty store first (for the benchmark; 0 in service).
int RunListdDaemon(const ListdConfig& config, int seedCount);
