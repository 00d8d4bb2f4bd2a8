#pragma once
// Completing a device description from the built-in GPU model lists.
#include <string_view>

#include "kri/kri.h"

namespace kri {

// The JSON5 model list of a vendor ("[]" for vendors without one).
std::string_view gpu_model_list(Device_Vendor vendor);
// The class from the vendor, then platform and class from the entries of
// `model_list` naming the device's model. False when the list is malformed.
bool device_complete(Device& device, bool no_battery, std::string_view model_list);

}  // namespace kri
