// A sound-server connection on a running threaded loop, dropped from
// another thread without the loop's lock, as Qt Multimedia 6.4 drops its
// own at exit: libpulse must not abort, whatever the loop's thread is doing.
#include "AudioTestSupport.h"

#include "support/TestServices.h"

#include <pulse/pulseaudio.h>

#include <gtest/gtest.h>

namespace vesk::pulse_loop_lock_test {

using namespace vesk::audio_test;

void signalLoop(pa_context *, void *loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0); }
void serverInfo(pa_context *, const pa_server_info *, void *) {}

TEST(PulseLoopLockTest, AConnectionDroppedWithoutTheLoopsLockLeavesTheProcessRunning)
{
    VESK_REQUIRE_SERVICE(soundServerAvailable(), "the private sound server");
    // One round rarely meets the loop's thread mid-change; many do.
    for (int round = 0; round < 1000; ++round) {
        pa_threaded_mainloop *loop = pa_threaded_mainloop_new();
        ASSERT_NE(loop, nullptr);
        ASSERT_EQ(pa_threaded_mainloop_start(loop), 0);
        pa_threaded_mainloop_lock(loop);
        pa_context *context = pa_context_new(pa_threaded_mainloop_get_api(loop), "vesk-test");
        ASSERT_NE(context, nullptr);
        pa_context_set_state_callback(context, &signalLoop, loop);
        ASSERT_GE(pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr), 0);
        pa_context_state_t state;
        while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
            pa_threaded_mainloop_wait(loop);
        ASSERT_EQ(state, PA_CONTEXT_READY) << "round " << round;
        pa_context_set_state_callback(context, nullptr, nullptr);
        // Events and replies on their way while the connection goes.
        if (pa_operation *op = pa_context_subscribe(
                context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE), nullptr, nullptr))
            pa_operation_unref(op);
        pa_operation *pending[16];
        for (pa_operation *&op : pending)
            op = pa_context_get_server_info(context, &serverInfo, nullptr);
        pa_threaded_mainloop_unlock(loop);

        pa_context_disconnect(context);
        pa_context_unref(context);
        pa_threaded_mainloop_stop(loop);
        for (pa_operation *op : pending)
            if (op)
                pa_operation_unref(op);
        pa_threaded_mainloop_free(loop);
    }
}

} // namespace vesk::pulse_loop_lock_test
