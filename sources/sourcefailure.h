// Why a host source or the online list gave nothing: a failure, or a request that was never made.
#pragma once

enum class SourceFailure {
    Failed,         // the source was read or asked and could not give its hosts: an error
    NotConfigured,  // nothing was asked: no update host is set; the message says where to set it
};
