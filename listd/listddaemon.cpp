#include "listd/listddaemon.h"

#include <QTextStream>

int RunListdDaemon(const ListdConfig& config, int seedCount) {
    Q_UNUSED(config);
    Q_UNUSED(seedCount);
    QTextStream(stderr) << "zerv-listd: the daemon is not built in yet" << Qt::endl;
    return 1;
}
