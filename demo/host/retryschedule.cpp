/*
 * Keeps the current step between calls and draws each wait from its upper half.
 */
#include "demo/host/retryschedule.h"

#include <algorithm>
#include <utility>

#include "basekit/foundation/logging/log.h"
#include "platform/error.h"
#include "platform/random.h"

namespace host {

namespace {

ZR_MODULE_LOG(Logger, "demo.retryschedule")

}  // namespace

RetrySchedule::RetrySchedule(Draw draw) : draw_(draw ? std::move(draw) : Draw(&RetrySchedule::RandomDraw)) {}

uint32_t RetrySchedule::Next() {
    const uint32_t step = step_;
    // Without a reset the steps run 2000, 4000, 8000, 16000, 32000, 60000 and stay there.
    step_ = std::min(kCapMs, step * 2);
    const uint32_t half = step / 2;
    // For a step of 2000 the remainder is 0 to 1000, which gives 1000 to 2000; the + 1 lets the
    // full step be drawn.
    return half + draw_() % (step - half + 1);
}

uint32_t RetrySchedule::RandomDraw() {
    uint32_t value = 0;
    if (platform::RandomBytes(&value, sizeof value)) return value;
    Logger().Error("RandomDraw(): the kernel gave no random bytes, error %d; the wait is not spread",
                   platform::GetLastError());
    return UINT32_MAX / 2;
}

}  // namespace host
