// Test fixture: an alert player that plays nothing and records what it was asked to play; it
// can be told to fail like a broken sound file.
#pragma once

#include <QStringList>

#include "app/alertsound.h"

class FakePlayer final : public AlertPlayer {
public:
    // Every path Play was called with, shared with the test after the window took the player.
    explicit FakePlayer(QStringList* played, const QString& failure = {})
        : played_(played), failure_(failure) {}

    void Play(const QString& path) override {
        played_->append(path);
        if (!failure_.isEmpty()) {
            emit failed(failure_);
        }
    }

private:
    QStringList* played_;
    QString failure_;
};
