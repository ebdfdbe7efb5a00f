// Qt Multimedia 6.4 drops its connection to the sound server at exit
// without its loop's lock while the loop's thread still runs; now and then
// both touch the connection at once and libpulse aborts the process. Later
// Qt versions take the lock there. Until then, the calls below stand in for
// libpulse's own (a program's definitions come first when the dynamic
// linker binds a library's calls): a connection that lives on a threaded
// loop is dropped and released with that loop locked. The lock is
// recursive, so callers that already hold it, as they should, are not
// affected; on the loop's own thread nothing is locked.
//
// Linked with PulseAudioServer, which calls these, and so into every
// program that plays or records.

#include <pulse/pulseaudio.h>

#include <dlfcn.h>

#include <mutex>

namespace {

struct Pair
{
    const void *key = nullptr;
    void *value = nullptr;
};

constexpr int kSlots = 64;

// Trivially destructible and constant-initialised: Qt's teardown runs
// after this program's own static objects are gone.
struct Table
{
    std::mutex mutex;
    Pair loops[kSlots];    // a threaded loop's api -> the loop
    Pair contexts[kSlots]; // a context -> the api it was made on
};

Table g_table;

void put(Pair (&pairs)[kSlots], const void *key, void *value)
{
    Pair *free = nullptr;
    for (Pair &pair : pairs) {
        if (pair.key == key) {
            pair.value = value;
            return;
        }
        if (!pair.key && !free)
            free = &pair;
    }
    // A full table leaves the connection as libpulse has it.
    if (free)
        *free = {key, value};
}

void *get(const Pair (&pairs)[kSlots], const void *key)
{
    for (const Pair &pair : pairs)
        if (pair.key == key)
            return pair.value;
    return nullptr;
}

// The threaded loop a context lives on; null for other loops.
pa_threaded_mainloop *loopOf(const pa_context *context)
{
    const std::lock_guard lock(g_table.mutex);
    const void *api = get(g_table.contexts, context);
    return api ? static_cast<pa_threaded_mainloop *>(get(g_table.loops, api)) : nullptr;
}

class LoopLock
{
public:
    explicit LoopLock(pa_threaded_mainloop *loop)
        : m_loop(loop && !pa_threaded_mainloop_in_thread(loop) ? loop : nullptr)
    {
        if (m_loop)
            pa_threaded_mainloop_lock(m_loop);
    }
    ~LoopLock()
    {
        if (m_loop)
            pa_threaded_mainloop_unlock(m_loop);
    }
    LoopLock(const LoopLock &) = delete;
    LoopLock &operator=(const LoopLock &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};

template <typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

pa_mainloop_api *pa_threaded_mainloop_get_api(pa_threaded_mainloop *m)
{
    static const auto call = next<pa_mainloop_api *(*)(pa_threaded_mainloop *)>("pa_threaded_mainloop_get_api");
    pa_mainloop_api *api = call(m);
    const std::lock_guard lock(g_table.mutex);
    put(g_table.loops, api, m);
    return api;
}

void pa_threaded_mainloop_free(pa_threaded_mainloop *m)
{
    static const auto call = next<void (*)(pa_threaded_mainloop *)>("pa_threaded_mainloop_free");
    {
        // The loop's contexts go with it; their memory may be reused.
        const std::lock_guard lock(g_table.mutex);
        for (Pair &loop : g_table.loops) {
            if (loop.value != m)
                continue;
            for (Pair &context : g_table.contexts)
                if (context.value == loop.key)
                    context = {};
            loop = {};
        }
    }
    call(m);
}

pa_context *pa_context_new_with_proplist(pa_mainloop_api *api, const char *name, const pa_proplist *proplist)
{
    static const auto call = next<pa_context *(*)(pa_mainloop_api *, const char *, const pa_proplist *)>(
        "pa_context_new_with_proplist");
    pa_context *context = call(api, name, proplist);
    if (context) {
        const std::lock_guard lock(g_table.mutex);
        put(g_table.contexts, context, api);
    }
    return context;
}

pa_context *pa_context_new(pa_mainloop_api *api, const char *name)
{
    static const auto call = next<pa_context *(*)(pa_mainloop_api *, const char *)>("pa_context_new");
    pa_context *context = call(api, name);
    if (context) {
        const std::lock_guard lock(g_table.mutex);
        put(g_table.contexts, context, api);
    }
    return context;
}

void pa_context_disconnect(pa_context *c)
{
    static const auto call = next<void (*)(pa_context *)>("pa_context_disconnect");
    const LoopLock lock(loopOf(c));
    call(c);
}

void pa_context_unref(pa_context *c)
{
    static const auto call = next<void (*)(pa_context *)>("pa_context_unref");
    const LoopLock lock(loopOf(c));
    call(c);
}

} // extern "C"
