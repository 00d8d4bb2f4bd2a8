#include "cindrova2/simulator/types.h"

namespace cindrova_simulator {

#define CINDROVA_NAME_STRING(name) #name,
static const char* const texture_names[TEXTURE_NAME_COUNT] = {CINDROVA_TEXTURE_NAMES(CINDROVA_NAME_STRING)};
#undef CINDROVA_NAME_STRING

const char* texture_name_string(Texture_Name name) {
    auto i = static_cast<unsigned>(name);
    return i < unsigned(TEXTURE_NAME_COUNT) ? texture_names[i] : "";
}

}  // namespace cindrova_simulator
