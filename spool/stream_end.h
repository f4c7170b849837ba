// Where the stream ends: at the stop position or at the length to convert, whichever the player
// reached first. Picture k of the stream stands for [k p, (k + 1) p) of play time (p the frame
// period), so the last picture is the slot that starts before the end, and the stream is
// ceil(end / p) pictures long.
#pragma once
#include <cstdint>

struct EndPlan {
    bool push;          // the record goes to the stream
    uint32_t paceAt;    // the time its pacing uses
    uint32_t progress;  // the converted time it leaves
};

// For a record at time t, with count pictures already in the stream. last: the stop's own record,
// the last of the conversion. total: the length to convert (0: none). A record past the total, or
// one that comes when the stream already holds the total's pictures, is not pushed; the last one
// is paced as of the stream's last millisecond and is pushed only into a slot of its own.
EndPlan PlanAgainstEnd(uint32_t t, bool last, uint32_t total, uint32_t count, uint32_t period);
