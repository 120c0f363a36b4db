// The record of what the plug-in showed and asked for, in order.
#include "host/records.h"
#include "host/scene_state.h"

namespace host::detail {

void record_event(Event event) {
    SceneState &state = scene();
    if (!state.keep_events) {
        if (state.listener)
            state.listener(event);
        return;
    }
    // Stored before the listener is called, so a listener reading events() already finds it there.
    state.events.push_back(std::move(event));
    // The listener gets a reference into the stored events, so it must not use it after calling
    // clear_events; with recording off it sees the local event instead.
    if (state.listener)
        state.listener(state.events.back());
}

} // namespace host::detail

namespace host {

const std::vector<Event> &events() { return detail::scene().events; }

void clear_events() { detail::scene().events.clear(); }

void set_event_recording(bool keep) { detail::scene().keep_events = keep; }

void set_event_listener(std::function<void(const Event &)> listener) { detail::scene().listener = std::move(listener); }

std::size_t live_plugin_records() { return detail::loose_record_count(); }

} // namespace host
