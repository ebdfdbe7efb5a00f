/*
 * Talks to a PulseAudio server and gives its callers plain blocking calls. The queries and setters
 * pass a body to Impl::withContext(), which starts the libpulse thread and connects when needed,
 * then runs the body with the loop locked. The body starts a request with a stack record as
 * userdata and sleeps in waitLocked(); a static callback fills the record on libpulse's thread and
 * signals the loop. Nothing connects before the first such call, and a lost connection is replaced
 * on the next one. Server events go the other way, from subscription() or contextState() to the
 * change handler.
 */
#include "VeskVoice/PulseAudioServer.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <mutex>

namespace vesk::voice {

namespace {

PulseDeviceInfo pulseDeviceInfo(std::uint32_t index, const char *name, const char *description, bool isMonitor,
                           const pa_cvolume &volume)
{
    PulseDeviceInfo info;
    info.index = index;
    info.name = QString::fromUtf8(name ? name : "");
    info.description = QString::fromUtf8(description ? description : "");
    if (info.description.isEmpty())
        info.description = info.name;
    info.isMonitor = isMonitor;
    for (int c = 0; c < volume.channels; ++c)
        info.channels.append(volume.values[c]);
    return info;
}

} // namespace

struct PulseAudioServer::Impl
{
    std::mutex callMutex; // one caller at a time sets up or tears down
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    std::function<void()> changeHandler; // read on libpulse's thread under the loop lock

    ~Impl()
    {
        // Stopping joins libpulse's thread, so no callback runs there past this point and the
        // steps below need no lock. The loop itself is freed last, because the context still uses
        // its API while it disconnects.
        if (loop)
            pa_threaded_mainloop_stop(loop);
        // At exit the handler's receivers may be gone: the disconnect below
        // reports its state change synchronously, so nobody may hear it.
        changeHandler = nullptr;
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_threaded_mainloop_free(loop);
    }

    static void contextState(pa_context *c, void *userdata)
    {
        auto *self = static_cast<Impl *>(userdata);
        const pa_context_state_t state = pa_context_get_state(c);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
            // The lists are gone with the server: observers refresh to empty.
            if (self->changeHandler)
                self->changeHandler();
        }
        // Wakes readyLocked(), which waits for the state to change, and also waitLocked(): when
        // the connection drops, a pending request gets no reply callback, and this signal is what
        // makes the waiter look at its operation again.
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void subscription(pa_context *, pa_subscription_event_type_t, uint32_t, void *userdata)
    {
        auto *self = static_cast<Impl *>(userdata);
        if (self->changeHandler)
            self->changeHandler();
    }

    // With the loop locked: a ready context, connecting when needed.
    bool readyLocked()
    {
        if (context && pa_context_get_state(context) == PA_CONTEXT_READY)
            return true;
        // A context that failed or was closed cannot be connected again, so a new one takes its
        // place. The early returns further down leave a failed context behind for the next call to
        // clear here.
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Vesklore");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "Vesklore");
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Vesklore", props);
        pa_proplist_free(props);
        if (!context)
            return false;
        pa_context_set_state_callback(context, &Impl::contextState, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state))
                return false;
            // Gives up the loop lock while asleep, which lets contextState() run, and takes it
            // back before returning. Signals from other callbacks end the wait too, so the state
            // is read again each time round.
            pa_threaded_mainloop_wait(loop);
        }
        pa_context_set_subscribe_callback(context, &Impl::subscription, this);
        const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE
                                                 | PA_SUBSCRIPTION_MASK_SERVER);
        // Dropping the reference does not cancel the request; its result is simply not waited for.
        // The subscription belongs to this context, so each reconnect has to make it again.
        if (pa_operation *op = pa_context_subscribe(context, mask, nullptr, nullptr))
            pa_operation_unref(op);
        return true;
    }

    // With the loop locked: waits for op to end (done, or cancelled when
    // the connection drops) and releases it.
    void waitLocked(pa_operation *op)
    {
        // libpulse gives a null operation when it could not send the request. The caller's record
        // then keeps its initial value: an empty list, empty names or success false.
        if (!op)
            return;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(loop);
        pa_operation_unref(op);
    }

    // Runs body with the loop locked and a ready context; false when there
    // is no server (or on libpulse's own thread, where waiting deadlocks).
    template <class Body>
    bool withContext(Body body)
    {
        // Held for the whole call, since the loop lock alone is not enough: every wait releases
        // it, and a second caller could then replace the context under the first. The mutex is not
        // recursive, so a body must use the Locked helpers and not call withContext() again.
        const std::lock_guard guard(callMutex);
        if (!loop) {
            loop = pa_threaded_mainloop_new();
            if (!loop)
                return false;
            if (pa_threaded_mainloop_start(loop) < 0) {
                pa_threaded_mainloop_free(loop);
                // Cleared so that the next call tries to start a loop afresh.
                loop = nullptr;
                return false;
            }
        }
        if (pa_threaded_mainloop_in_thread(loop))
            return false;
        pa_threaded_mainloop_lock(loop);
        const bool ok = readyLocked();
        if (ok)
            body();
        pa_threaded_mainloop_unlock(loop);
        // Says only that the context was ready when body started; a request that fails after that
        // shows up in the body's own results.
        return ok;
    }

    struct ListCall
    {
        Impl *impl;
        QList<PulseDeviceInfo> *out;
    };

    static void sinkInfo(pa_context *, const pa_sink_info *info, int eol, void *userdata)
    {
        auto *call = static_cast<ListCall *>(userdata);
        // A list reply comes as one call per device with eol 0, then a last one with eol nonzero
        // and no device, so two sinks make three calls. The early signals do no harm, as
        // waitLocked() sleeps on until the operation has ended.
        if (eol == 0 && info)
            call->out->append(pulseDeviceInfo(info->index, info->name, info->description, false, info->volume));
        pa_threaded_mainloop_signal(call->impl->loop, 0);
    }

    static void sourceInfo(pa_context *, const pa_source_info *info, int eol, void *userdata)
    {
        auto *call = static_cast<ListCall *>(userdata);
        if (eol == 0 && info)
            call->out->append(pulseDeviceInfo(info->index, info->name, info->description,
                                         info->monitor_of_sink != PA_INVALID_INDEX, info->volume));
        pa_threaded_mainloop_signal(call->impl->loop, 0);
    }

    struct ServerCall
    {
        Impl *impl;
        QString sink;
        QString source;
    };

    static void serverInfo(pa_context *, const pa_server_info *info, void *userdata)
    {
        auto *call = static_cast<ServerCall *>(userdata);
        if (info) {
            call->sink = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
            call->source = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
        }
        pa_threaded_mainloop_signal(call->impl->loop, 0);
    }

    struct SuccessCall
    {
        Impl *impl;
        bool success = false;
    };

    static void successInfo(pa_context *, int success, void *userdata)
    {
        auto *call = static_cast<SuccessCall *>(userdata);
        call->success = success != 0;
        pa_threaded_mainloop_signal(call->impl->loop, 0);
    }

    ServerCall serverLocked()
    {
        // The callback writes to this local through a raw pointer. That works because waitLocked()
        // returns only once the operation is done or cancelled, after which libpulse no longer
        // calls back with it.
        ServerCall call{this, {}, {}};
        waitLocked(pa_context_get_server_info(context, &Impl::serverInfo, &call));
        return call;
    }
};

PulseAudioServer &PulseAudioServer::shared()
{
    static PulseAudioServer server;
    return server;
}

PulseAudioServer::PulseAudioServer() : d(std::make_unique<Impl>()) {}

// Defaulted here, where Impl is a complete type, because unique_ptr cannot delete an incomplete
// one.
PulseAudioServer::~PulseAudioServer() = default;

std::optional<PulseSnapshot> PulseAudioServer::snapshot()
{
    PulseSnapshot snap;
    const bool ok = d->withContext([&] {
        Impl::ListCall sinks{d.get(), &snap.sinks};
        d->waitLocked(pa_context_get_sink_info_list(d->context, &Impl::sinkInfo, &sinks));
        Impl::ListCall sources{d.get(), &snap.sources};
        d->waitLocked(pa_context_get_source_info_list(d->context, &Impl::sourceInfo, &sources));
        const Impl::ServerCall server = d->serverLocked();
        snap.defaultSinkName = server.sink;
        snap.defaultSourceName = server.source;
    });
    if (!ok)
        return std::nullopt;
    return snap;
}

std::optional<PulseDeviceInfo> PulseAudioServer::device(AudioScope scope, const QString &name)
{
    QList<PulseDeviceInfo> found;
    // The returned bool is not needed: no server, no default device and an unknown name all leave
    // the list empty, and the caller gets nothing.
    d->withContext([&] {
        QString wanted = name;
        if (wanted.isEmpty()) {
            const Impl::ServerCall server = d->serverLocked();
            wanted = scope == AudioScope::output ? server.sink : server.source;
        }
        if (wanted.isEmpty())
            return;
        const QByteArray utf8 = wanted.toUtf8();
        Impl::ListCall call{d.get(), &found};
        if (scope == AudioScope::output)
            d->waitLocked(pa_context_get_sink_info_by_name(d->context, utf8.constData(), &Impl::sinkInfo, &call));
        else
            d->waitLocked(pa_context_get_source_info_by_name(d->context, utf8.constData(), &Impl::sourceInfo, &call));
    });
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

std::optional<QString> PulseAudioServer::defaultName(AudioScope scope)
{
    QString name;
    const bool ok = d->withContext([&] {
        const Impl::ServerCall server = d->serverLocked();
        name = scope == AudioScope::output ? server.sink : server.source;
    });
    // Nothing means that no server was reached; an empty name means that one was, but it gave no
    // default.
    if (!ok)
        return std::nullopt;
    return name;
}

bool PulseAudioServer::setChannelVolumes(AudioScope scope, const QString &name, const QList<std::uint32_t> &channels)
{
    // The values array of pa_cvolume has PA_CHANNELS_MAX entries, so a longer list would be
    // written past its end.
    if (name.isEmpty() || channels.isEmpty() || channels.size() > PA_CHANNELS_MAX)
        return false;
    pa_cvolume volume;
    pa_cvolume_init(&volume);
    volume.channels = std::uint8_t(channels.size());
    // Caps each value at the largest volume libpulse accepts: 65536 passes unchanged, while
    // 4294967295, which libpulse reserves as its invalid volume, becomes 2147483647.
    for (int c = 0; c < channels.size(); ++c)
        volume.values[c] = std::min<std::uint32_t>(channels[c], PA_VOLUME_MAX);
    Impl::SuccessCall call{d.get()};
    const QByteArray utf8 = name.toUtf8();
    d->withContext([&] {
        if (scope == AudioScope::output)
            d->waitLocked(pa_context_set_sink_volume_by_name(d->context, utf8.constData(), &volume,
                                                             &Impl::successInfo, &call));
        else
            d->waitLocked(pa_context_set_source_volume_by_name(d->context, utf8.constData(), &volume,
                                                               &Impl::successInfo, &call));
    });
    // Still false unless successInfo() reported success, which covers an unreachable server and a
    // refused request alike.
    return call.success;
}

void PulseAudioServer::setChangeHandler(std::function<void()> handler)
{
    // The handler is swapped with the loop locked, so libpulse's thread
    // never calls a half-replaced one.
    bool installed = false;
    d->withContext([&] {
        // Copied and not moved, though the fallback below needs the handler only when this body
        // did not run. Going through withContext() first also opens the connection and its
        // subscription, without which no events would arrive.
        d->changeHandler = handler;
        installed = true;
    });
    if (!installed) {
        const std::lock_guard guard(d->callMutex);
        // With no connection, the handler is still stored for a later one. An existing loop has a
        // running thread that may read it, so the loop lock is taken; without a loop there is no
        // such thread, and callMutex is enough.
        if (d->loop && !pa_threaded_mainloop_in_thread(d->loop)) {
            pa_threaded_mainloop_lock(d->loop);
            d->changeHandler = std::move(handler);
            pa_threaded_mainloop_unlock(d->loop);
        } else if (!d->loop) {
            d->changeHandler = std::move(handler);
        }
    }
}

} // namespace vesk::voice
