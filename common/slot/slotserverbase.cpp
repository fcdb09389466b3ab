// The server table base of slot machines: the end of a spin.
#include "common/slot/slotserverbase.h"

#include "common/session/gamesessionbase.h"

void CSlotServerBase::HandleSpinFinished(long customerId) {
    if (GameSessionBase* session = SessionOf(static_cast<unsigned long>(customerId))) session->NewRound();
}
