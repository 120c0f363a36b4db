// Registered commands, the Tools menu and the export file dialog.
#include "host/operation_guard.h"
#include "host/records.h"
#include "host/scene_state.h"

using host::Event;
using host::EventKind;
using namespace host::detail;

namespace {

// Building a std::string from a null pointer is undefined, so a null C argument is read as empty
// text.
std::string text_or_empty(const char *text) { return text ? text : ""; }

} // namespace

namespace host {

std::vector<std::string> command_names() {
    std::vector<std::string> names;
    for (const Command &command : scene().commands)
        names.push_back(command.name);
    return names;
}

std::vector<MenuItem> tools_menu() { return scene().menu; }

bool run_action(const std::string &action) {
    const std::string prefix = "ac3d ";
    if (action.compare(0, prefix.size(), prefix) != 0)
        return false;
    // Whatever follows the prefix is the name, spaces included: "ac3d bake" looks up "bake".
    std::string name = action.substr(prefix.size());
    for (const Command &command : scene().commands) {
        if (command.name == name) {
            // The handler may register commands; keep our own copy of it.
            HostCommandHandler handler = command.handler;
            SceneState &state = scene();
            // The outer command's records are still in use, so a nested one neither reserves room
            // nor frees anything; the outer InCommand does that when it ends.
            if (state.in_command) { // a command run from inside another
                handler();
                return true;
            }
            if (state.deferred_release)
                reserve_bake_records();
            // Ended however the handler ends.
            struct InCommand {
                SceneState &state;
                explicit InCommand(SceneState &s) : state(s) { state.in_command = true; }
                ~InCommand() {
                    state.in_command = false;
                    // Every record the plug-in still holds is its
                    // command's working data, which no later command reads.
                    if (state.deferred_release)
                        free_all_loose_records();
                }
            } in_command(state);
            // If the handler registers commands, the list may move its elements and leave command
            // dangling, so the loop must be left right after this call without touching it.
            handler();
            return true;
        }
    }
    return false;
}

void set_export_answer(std::optional<std::string> path) { scene().export_answer = std::move(path); }

void set_deferred_release(bool deferred) { scene().deferred_release = deferred; }

} // namespace host

extern "C" {

int ac_add_command(const char *name, HostCommandHandler handler) {
    return without_exceptions(0, [&] {
        // Recorded before the arguments are checked, so a refused registration shows up among the
        // events too.
        record_event({EventKind::add_command, text_or_empty(name)});
        if (!name || !handler)
            return 0;
        auto &commands = scene().commands;
        for (Command &command : commands) {
            if (command.name == name) {
                // Registering a name again replaces its handler in place, which keeps names unique
                // and makes run_action's first match the only one.
                command.handler = handler;
                return 1;
            }
        }
        commands.push_back({name, handler});
        return 1;
    });
}

int ac_add_tools_menu_item(const char *label, const char *action, const char *description) {
    return without_exceptions(0, [&] {
        host::MenuItem item{text_or_empty(label), text_or_empty(action), text_or_empty(description)};
        // The event text has to be built before the next line moves item away.
        record_event({EventKind::add_menu_item, item.label + "|" + item.action + "|" + item.description});
        scene().menu.push_back(std::move(item));
        return 1;
    });
}

const char *ac_get_export_filename(const char *title, const char *const *filters) {
    return without_exceptions(static_cast<const char *>(nullptr), [&]() -> const char * {
        std::string text = text_or_empty(title);
        // The list ends at a null entry, and a null list means no filters: title "Save" with "PNG"
        // and "*.png" records "Save|PNG|*.png".
        for (; filters && *filters; ++filters)
            text += "|" + std::string(*filters);
        record_event({EventKind::export_dialog, std::move(text)});
        // Held by reference because the caller gets a pointer into the scene's own string; a local
        // copy would be gone on return. The pointer lasts only until the answer is replaced or
        // dropped, and null means cancel.
        const auto &answer = scene().export_answer;
        return answer ? answer->c_str() : nullptr;
    });
}

} // extern "C"
