/*
 * Connects a plain callback to the pass signal here, where Scanner is complete; scanpass.h only
 * forward-declares it.
 */
#include "scan/scanpass.h"

#include "scan/scanner.h"

QMetaObject::Connection ConnectPassCompleted(Scanner& scanner, const QObject* context,
                                             std::function<void(const ScanPass&)> receive) {
    return QObject::connect(&scanner, &Scanner::passCompleted, context, std::move(receive));
}
