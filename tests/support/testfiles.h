// Test fixture: reading and writing whole files in one call.
#pragma once

#include <QByteArray>
#include <QString>

// The bytes of the file at `path`; empty when it cannot be read.
QByteArray FileBytes(const QString& path);

// Writes `bytes` to `path`, creating its folder; the test fails when that is not possible.
void WriteFile(const QString& path, const QByteArray& bytes);
