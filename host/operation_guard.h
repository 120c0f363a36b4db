// The host operations are called from the plug-in, whose frames know nothing
// of C++ exceptions (on Windows they are the modeller's C interface): an
// allocation that fails inside one comes back as the operation's failure
// value and is remembered for ran_out_of_memory(), never thrown through the
// plug-in, which would skip its cleanup.
#pragma once

#include "host/scene_state.h"

#include <new>

namespace host::detail {

template <class Result, class Body>
Result without_exceptions(Result failure, Body &&body) noexcept {
    try {
        return body();
    } catch (...) {
        scene().out_of_memory = true;
        return failure;
    }
}

template <class Body>
void without_exceptions(Body &&body) noexcept {
    try {
        body();
    } catch (...) {
        scene().out_of_memory = true;
    }
}

} // namespace host::detail
