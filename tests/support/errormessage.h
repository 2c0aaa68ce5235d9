// Test fixture: the message of the program's own error that a piece of work throws.
#pragma once

#include <QString>
#include <utility>

// The Message() of the `Error` that `work` throws, or "<no error>" when it returns normally, which
// no real message equals. Any other exception passes through and fails the test.
template <typename Error, typename Work>
QString ErrorMessageOf(Work&& work) {
    try {
        std::forward<Work>(work)();
    } catch (const Error& error) {
        return error.Message();
    }
    return QStringLiteral("<no error>");
}
