// ScaleModel: a long, lifelike history of many game servers, one pass a minute, the same on
// every run for the same seed (and time zone).
//
// Each server has a name (renamed now and then), a mode and a level (the level changes every few
// hours to days), 8 to 16 player slots, a ping that jitters from pass to pass, and a schedule:
// most answer all day, some go off for the night or answer only in the evening, some take whole
// days off, a few vanish for days, and any may restart for a few minutes. Players join at a rate
// that rises in the server's local evening and at weekends and leave after 10 to 60 minutes, so
// a server's players change only when someone joins or leaves.
//
// Everything but the players is a pure function of (seed, server, time), and the players hold no
// memory older than an hour, so a model started three hours before any minute reproduces the
// passes from that minute on (see kWarmUpMinutes): a history can be continued later.
#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

#include "history/passrecord.h"

class ScaleModel {
public:
    // Minutes a model runs before the first pass it hands out.
    static constexpr qint64 kWarmUpMinutes = 180;

    ScaleModel(int servers, quint64 seed);

    // The pass that began at the start of `minute` (minutes since 1970-01-01 UTC). Minutes must
    // rise from call to call; the first call runs the model from kWarmUpMinutes before it.
    PassRecord PassAt(qint64 minute);

    // Every server's address, in server order: each pass queries them all.
    const std::vector<quint32>& Addresses() const { return addresses_; }
    // The address of server `index` (0-based) of any model: 10.77.x.y, 250 to an x.
    static quint32 Address(int index);

private:
    enum class Schedule { AllDay, OffAtNight, Evenings };

    struct Server {
        quint32 address = 0;
        int maxPlayers = 8;
        double popularity = 0;  // joins a minute at the busiest hour
        int shiftMinutes = 0;   // its players' local time against this machine's
        Schedule schedule = Schedule::AllDay;
        double dayOffChance = 0;
        bool vanishes = false;
        qint64 renameDays = 0, renamePhase = 0;
        qint64 modeMinutes = 0, modePhase = 0;
        qint64 levelMinutes = 0, levelPhase = 0;
        int pingBase = 0;
        // What it says now, remade when its period turns
        qint64 nameVersion = -1, modeVersion = -1, levelVersion = -1;
        QString name, mode, level;
        std::vector<qint64> leaving;  // the minute each present player leaves
    };

    // One minute of server `index`: who leaves, whether it answers, who joins. `local` is the
    // minute in this machine's local time.
    bool Step(int index, qint64 minute, qint64 local);
    bool Online(int index, qint64 minute, qint64 local) const;
    double JoinRate(const Server& server, qint64 local) const;
    void Describe(int index, qint64 minute);
    quint64 Key(int index, int kind, qint64 at) const;

    quint64 seed_;
    std::vector<Server> servers_;
    std::vector<quint32> addresses_;
    qint64 nextMinute_ = 0;
    bool started_ = false;
};
