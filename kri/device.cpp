// The device description: class and platform completed from the built-in
// GPU model lists of each vendor.
#include <string>

#include "base/embedded.h"
#include "base/json.h"
#include "kri/device.h"
#include "kri/kri.h"

extern const base::Embedded_File kri_gpu_models_files[];

namespace kri {

const char* vendor_name(Device_Vendor vendor) {
    switch (vendor) {
    case Device_Vendor::NVIDIA: return "NVIDIA";
    case Device_Vendor::AMD: return "AMD";
    case Device_Vendor::INTEL: return "INTEL";
    case Device_Vendor::APPLE: return "APPLE";
    default: return "UNKNOWN";
    }
}

const char* class_name(Device_Class device_class) {
    switch (device_class) {
    case Device_Class::INTEGRATED: return "INTEGRATED";
    case Device_Class::DISCRETE: return "DISCRETE";
    default: return "UNKNOWN";
    }
}

const char* platform_name(Device_Platform platform) {
    switch (platform) {
    case Device_Platform::DESKTOP: return "DESKTOP";
    case Device_Platform::WORKSTATION: return "WORKSTATION";
    case Device_Platform::MOBILE: return "MOBILE";
    case Device_Platform::MOBILE_WORKSTATION: return "MOBILE_WORKSTATION";
    case Device_Platform::SERVER: return "SERVER";
    default: return "UNKNOWN";
    }
}

std::string driver_text(const Device& device) {
    std::string text;
    if (!device.has_driver) return text;
    for (int i = 0; i < device.driver.length && i < 8; ++i) {
        if (i) text += '.';
        text += std::to_string(device.driver.digits[i]);
    }
    return text;
}

std::string_view gpu_model_list(Device_Vendor vendor) {
    const char* name = vendor == Device_Vendor::NVIDIA ? "gpu_models_nvidia.json5"
                       : vendor == Device_Vendor::AMD  ? "gpu_models_amd.json5"
                                                       : nullptr;
    if (!name) return "[]";
    for (const base::Embedded_File* f = kri_gpu_models_files; f->path; ++f)
        if (std::string_view(f->path) == name) return {reinterpret_cast<const char*>(f->data), f->size};
    return "[]";
}

bool device_complete(Device& device, bool no_battery, std::string_view model_list) {
    if (device.vendor == Device_Vendor::NVIDIA)
        device.device_class = Device_Class::DISCRETE;
    else if (device.vendor == Device_Vendor::INTEL)
        device.device_class = Device_Class::INTEGRATED;
    if (device.model.empty() || device.vendor == Device_Vendor::UNKNOWN) return true;
    const base::json::Parse_Result list = base::json::parse(model_list, base::json::Dialect::Json5);
    if (!list.ok || list.value.kind != base::json::Kind::Array) return false;
    for (const base::json::Value& entry : list.value.array) {
        if (entry.kind != base::json::Kind::Object) return false;
        const std::string* platform = entry.find_string("platform");
        const std::string* model = entry.find_string("model");
        if (!platform || !model) return false;
        if (*model != device.model) continue;
        if (device.platform == Device_Platform::UNKNOWN) {
            if (no_battery) {
                if (*platform == "workstation")
                    device.platform = Device_Platform::WORKSTATION;
                else if (*platform == "server")
                    device.platform = Device_Platform::SERVER;
                else if (*platform == "desktop")
                    device.platform = Device_Platform::DESKTOP;
            } else {
                if (*platform == "mobile workstation")
                    device.platform = Device_Platform::MOBILE_WORKSTATION;
                else if (*platform == "mobile")
                    device.platform = Device_Platform::MOBILE;
            }
        }
        if (device.device_class == Device_Class::UNKNOWN && device.vendor == Device_Vendor::AMD) {
            switch (device.platform) {
            case Device_Platform::WORKSTATION:
            case Device_Platform::SERVER: device.device_class = Device_Class::DISCRETE; break;
            case Device_Platform::MOBILE:
            case Device_Platform::MOBILE_WORKSTATION: device.device_class = Device_Class::INTEGRATED; break;
            default: break;
            }
        }
    }
    return true;
}

}  // namespace kri
