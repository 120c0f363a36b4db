// Messages, status, redraw and the progress bar.
#include "host/scene_state.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

using host::Event;
using host::EventKind;
using host::detail::record_event;

extern "C" {

void display_message(const char *format, ...) {
    std::string text;
    if (format) {
        char small[256];
        va_list arguments;
        va_start(arguments, format);
        va_list again;
        va_copy(again, arguments);
        int length = std::vsnprintf(small, sizeof small, format, arguments);
        va_end(arguments);
        if (length >= static_cast<int>(sizeof small)) {
            std::vector<char> large(static_cast<std::size_t>(length) + 1);
            std::vsnprintf(large.data(), large.size(), format, again);
            text.assign(large.data(), static_cast<std::size_t>(length));
        } else if (length > 0) {
            text.assign(small, static_cast<std::size_t>(length));
        }
        va_end(again);
    }
    record_event({EventKind::message, std::move(text)});
}

void display_status(void) { record_event({EventKind::status, {}}); }

void redraw_all(void) { record_event({EventKind::redraw, {}}); }

void set_progress_bar(int percent) { record_event({EventKind::progress, {}, percent}); }

void set_progress_bar_tick(int total, int done) { record_event({EventKind::progress_tick, {}, total, done}); }

} // extern "C"
