#pragma once
// File-dialog providers. The context keeps the registered providers in
// registration order; the first one registered is current. The providers
// themselves (a native one and the "null" one) plug in through
// kio::register_dialog_unlocked.
#include <string>
#include <vector>

#include "kio/kio.h"

namespace kio {

struct File_Filter {
    std::string name;                // shown in the dialog's type list
    std::vector<std::string> spec;   // extensions without "*.", e.g. "cindr"
};

struct Dialog_Result {
    std::string path;
    bool ok = false;
};

struct Dialog_Provider_Init_Result {
    void* user = nullptr;
    bool ok = false;
};

struct Dialog_Provider {
    const char* name;
    Dialog_Provider_Init_Result (*init)(Context* ctx);
    void (*fini)(void* user);
    Dialog_Result (*open_file)(void* user, std::string_view title, std::string_view dir, std::string_view file,
                               const std::vector<File_Filter>& filters);
    Dialog_Result (*save_file)(void* user, std::string_view title, std::string_view dir, std::string_view file,
                               const std::vector<File_Filter>& filters);
    Dialog_Result (*open_folder)(void* user, std::string_view title, std::string_view dir);
};

// The two providers: the host's dialogs ("linux": a dialog
// tool, zenity or kdialog, found on the PATH kio captured and started with
// an argument vector through the process provider) and "null", which shows
// nothing. The host provider's init fails when there is no display or no
// tool, and then only "null" is registered.
extern const Dialog_Provider host_dialog_provider;
extern const Dialog_Provider null_dialog_provider;

// The public dialogs. `dir` is a virtual or host path of the starting
// folder, `file` the proposed file name; the chosen path comes back with
// forward slashes. Cancelling and every failure answer an empty path and
// false. The context lock and the "sys" mount's lock stay held while the
// dialog is shown.
Dialog_Result open_file_dialog(Context* ctx, std::string_view title, std::string_view dir, std::string_view file,
                               const std::vector<File_Filter>& filters);
Dialog_Result save_file_dialog(Context* ctx, std::string_view title, std::string_view dir, std::string_view file,
                               const std::vector<File_Filter>& filters);
Dialog_Result open_folder_dialog(Context* ctx, std::string_view title, std::string_view dir);

// The arguments the host provider hands its tool ("zenity" or "kdialog";
// the tool's own path is the first argument). Empty when a filter has an
// empty extension: such a dialog fails without being shown.
enum class Dialog_Kind : uint8_t { OPEN_FILE = 0, SAVE_FILE = 1, OPEN_FOLDER = 2 };
std::vector<std::string> dialog_tool_arguments(std::string_view tool, std::string_view tool_path, Dialog_Kind kind,
                                               std::string_view title, std::string_view dir, std::string_view file,
                                               const std::vector<File_Filter>& filters);

}  // namespace kio
