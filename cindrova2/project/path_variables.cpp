// The path variables of file-name templates: the user's variables, then the
// built-in project, date, version and variation variables (later entries of
// the same key win, so the built-in ones always do).
#include <ctime>

#include "base/log.h"
#include "cindrova2/project/project.h"
#include "kio/kio.h"

namespace cindrova2 {

namespace {

std::string project_dir(const Project* p) {
    if (!p || p->path.empty()) return ".";
    if (app().kio) return kio::path_dirname(app().kio, p->path);
    const size_t slash = p->path.find_last_of('/');
    return slash == std::string::npos ? "." : p->path.substr(0, slash);
}

std::string utc_date(char separator) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    return base::format("%04d%c%02d%c%02d", utc.tm_year + 1900, separator, utc.tm_mon + 1, separator, utc.tm_mday);
}

}  // namespace

std::map<std::string, std::string> get_global_and_user_variables() {
    std::map<std::string, std::string> map;
    for (const auto& [name, value] : app().preferences.user_variables) map["$(" + name + ")"] = value;
    const Project* p = app().current;
    map["$(project)"] = get_project_short_name(p);
    map["$(projectdir)"] = project_dir(p);
    map["$(date)"] = utc_date('-');
    std::string version = version_text();
    for (char& c : version)
        if (c == '.') c = '_';
    map["$(appversion)"] = version;
    const long long v = (long long)app().variation.current_variation + 1;
    map["$(variation)"] = base::format("%lld", v);
    map["$(variation#)"] = map["$(variation)"];
    map["$(variation##)"] = base::format("%02lld", v);
    map["$(variation###)"] = base::format("%03lld", v);
    map["$(variation####)"] = base::format("%04lld", v);
    return map;
}

std::string replace_variables(std::string_view text, const std::map<std::string, std::string>& variables) {
    std::string out(text);
    for (int pass = 0; pass < 8; ++pass) {
        bool replaced = false;
        for (const auto& [key, value] : variables) {
            if (key.empty()) continue;
            for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size())) {
                out.replace(at, key.size(), value);
                replaced = true;
            }
        }
        if (!replaced) break;
    }
    return out;
}

}  // namespace cindrova2
