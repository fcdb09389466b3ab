#pragma once
// Drives the download engine until its batch has ended, as the installer's
// frame loop does, without a frame rate: what the download benchmarks time.
#include "lobbykit/business/downloads/bdownload.h"
#include "wirekit/sockets/socketticker.h"

namespace bench {

inline void RunUntilIdle(BDownLoad& engine) {
    unsigned long seen = 0;
    while (engine.IsBusy()) {
        engine.Ticker();
        const unsigned long now = engine.GetDownloadedBytes();
        // Wait for the network only when nothing moved, and briefly: the
        // manager's sockets are not in the ticker's registry, so a longer
        // wait idles through every connection set up and every file change.
        if (now == seen) SocketTicker(1);
        seen = now;
    }
}

}  // namespace bench
