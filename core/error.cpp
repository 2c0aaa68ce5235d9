/*
 * Stores the message both as UTF-8 for what() and as a QString.
 */
#include "core/error.h"

QuellinError::QuellinError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

QString QuellinError::Message() const {
    return message_;
}
