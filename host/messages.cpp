// Messages, status, redraw and the progress bar.
#include "host/operation_guard.h"
#include "host/scene_state.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

using host::Event;
using host::EventKind;
using host::detail::record_event;
using host::detail::without_exceptions;

namespace {

void show_message(const char *format, va_list arguments) {
    std::string text;
    if (format) {
        char small[256];
        va_list again;
        // The first vsnprintf uses up arguments, so a second pass needs a copy taken beforehand.
        va_copy(again, arguments);
        int length = std::vsnprintf(small, sizeof small, format, arguments);
        // The length leaves out the terminating zero: 255 characters fit in small, while 256 need
        // the second pass with 257 bytes.
        if (length >= static_cast<int>(sizeof small)) {
            try {
                std::vector<char> large(static_cast<std::size_t>(length) + 1);
                std::vsnprintf(large.data(), large.size(), format, again);
                text.assign(large.data(), static_cast<std::size_t>(length));
            } catch (...) {
                // Allocating the larger text can throw, and the copy must be ended on that path
                // too before display_message's guard gets the exception.
                va_end(again);
                throw;
            }
        } else if (length > 0) {
            text.assign(small, static_cast<std::size_t>(length));
        }
        va_end(again);
    }
    // A null format or a formatting error still records a message, with empty text.
    record_event({EventKind::message, std::move(text)});
}

} // namespace

extern "C" {

void display_message(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Stopping exceptions inside this call lets va_end run and keeps them from crossing into the C
    // caller.
    without_exceptions([&] { show_message(format, arguments); });
    va_end(arguments);
}

void display_status(void) {
    without_exceptions([] { record_event({EventKind::status, {}}); });
}

void redraw_all(void) {
    without_exceptions([] { record_event({EventKind::redraw, {}}); });
}

void set_progress_bar(int percent) {
    without_exceptions([&] { record_event({EventKind::progress, {}, percent}); });
}

void set_progress_bar_tick(int total, int done) {
    without_exceptions([&] { record_event({EventKind::progress_tick, {}, total, done}); });
}

} // extern "C"
