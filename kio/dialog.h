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

}  // namespace kio
