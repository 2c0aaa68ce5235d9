// The one base of the program's own errors: each carries the text the error box shows, whole
// (also past a NUL character, where what() would end).
#pragma once

#include <QString>
#include <stdexcept>

class QuellinError : public std::runtime_error {
public:
    explicit QuellinError(const QString& message);
    // The message for the error box.
    QString Message() const;

private:
    QString message_;
};
