// The new-server alert that the main window raises for an address seen for the first time:
// the popup TForm2 and, when "Play sound" is on, the alert sound.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "shell/noaudionotice.h"

class AlertPlayer;
class ScanViewModel;
class TForm2;

class NewServerAlert : public QObject {
    Q_OBJECT

public:
    // Creates the popup (hidden and placed) and the system's player (MakeSystemAlertPlayer). Sound
    // errors are shown in the error box over `mainWindow` while it is visible, on their own while
    // it is hidden; a computer without audio output is told as NoAudioNotice tells it, with the
    // settings file of this moment (SettingsFilePath()).
    explicit NewServerAlert(QWidget* mainWindow, QObject* parent = nullptr);
    // The same with another player of the sound.
    NewServerAlert(QWidget* mainWindow, std::unique_ptr<AlertPlayer> player,
                   QObject* parent = nullptr);
    ~NewServerAlert() override;

    // The program started with "hide": a computer without audio output is said on standard
    // error, never in a box (see NoAudioNotice).
    void SetStartedHidden(bool hidden);

    // A scan pass starts: its first sound error will be shown again, and its first new server
    // plays the sound again.
    void BeginPass();

    // Shows the popup and, when `playSound` and the sound has not been started in this pass yet,
    // plays zerv.mp3 from the configuration folder without waiting for its end. Never throws: a
    // sound that cannot be played is shown in the error box later, at most once per pass, and the
    // pass goes on listing servers.
    void RaiseNewServerAlert(bool playSound);

    // Alerts for every new server of `scanView`'s passes, with the sound when `playSound` says.
    void FollowPasses(const ScanViewModel& scanView, std::function<bool()> playSound);

    TForm2* Popup() const;

private:
    void ShowSoundError(const QString& message);
    // The main window while it is on the screen, the parent of the boxes; else none.
    QWidget* VisibleMainWindow() const;

    QPointer<QWidget> mainWindow_;
    std::unique_ptr<TForm2> popup_;
    std::unique_ptr<AlertPlayer> player_;
    std::unique_ptr<NoAudioNotice> noAudio_;
    bool soundErrorShownThisPass_ = false;
    bool soundStartedThisPass_ = false;
    bool errorBoxOpen_ = false;
};
