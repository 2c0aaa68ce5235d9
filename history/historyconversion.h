// Bringing a history file of the layout before changes (a row for every sighting of every pass)
// over to changes, in short steps that the writer takes between passes: first each pass's players
// together, then server by server its sightings up to the newest pass the file had when the
// layout was updated, then the old table goes. The writer records new passes meanwhile; until a
// server is brought over, readers see only its latest sighting before the update.
// Private to history/: included by its own units and their tests only.
#pragma once

#include <QtGlobal>
#include <optional>
#include <vector>

class HistoryConnection;

// One server's state from a pass on: seen with a name (an id of the names table), players and max
// players, or not seen (no name).
struct ServerChange {
    qint64 pass = 0;
    std::optional<qint64> name;
    int players = 0;
    int maxPlayers = 0;
    int ping = 0;

    bool SameState(const ServerChange& other) const {
        return name == other.name && players == other.players && maxPlayers == other.maxPlayers;
    }
};

// The changes of one server over the passes `passIds` (ascending) from its sightings (ascending
// by pass, each with a name): a change where it is seen with another name, players or max players
// than in the pass before, or where a pass that follows one that saw it does not.
std::vector<ServerChange> ChangesOfSightings(const std::vector<qint64>& passIds,
                                             const std::vector<ServerChange>& sightings);

class HistoryConversion {
public:
    // Passes whose players are added up in one step.
    static constexpr int kPassesPerStep = 20000;

    explicit HistoryConversion(HistoryConnection& connection);

    // Whether the file still has sightings to bring over. Throws HistoryError.
    bool Pending();

    // One step, in one transaction that the caller has begun and commits: the players of up to
    // kPassesPerStep passes, or one server's sightings, or at last the old table. Returns true
    // while steps remain. Throws HistoryError.
    bool Step();

private:
    const std::vector<qint64>& PassIdsUpTo(qint64 boundary);

    HistoryConnection& connection_;
    std::vector<qint64> passIds_;  // every pass id up to the boundary, once read
    bool passIdsRead_ = false;
};
