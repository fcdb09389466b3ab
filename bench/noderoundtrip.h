#pragma once
// One leg of a round trip between two local comm nodes: a one-item NDRX
// message sent by one node and taken by the other, on the polled path.
#include <benchmark/benchmark.h>

#include "wirekit/comm/commnode.h"

namespace bench {

inline void Exchange(CCommNode& from, CCommNode& to, long value) {
    from.SendInit();
    from.sendNDRX.NewItem("Bet", static_cast<int>(KLONG), value, static_cast<int>(KEND));
    from.SendNDRXPacket(false);
    long received = 0;
    if (to.IsDataAvailable(false) && to.RecvNDRXPacket()) {
        if (to.recvNDRX.FindItem("Bet")) to.recvNDRX.GetLong(0, &received);
        to.RecvNDRXFree();
    }
    benchmark::DoNotOptimize(received);
}

} // namespace bench
