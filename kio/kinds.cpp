// The mount kinds this build knows. New kinds (zip archives, spawned
// processes, the network) add their table to this list; kio::init and
// kio::mount_from_memory look kinds up here by name.
#include "kio/kind.h"
#include "kio/net_mount.h"
#include "kio/process.h"
#include "kio/zip_mount.h"

namespace kio {

namespace {

const Mount_Operations* const KINDS[] = {
    &sys_operations,
    &path_operations,
    &dev_operations,
    &mem_operations,
    &zip_operations,
    &process_operations,
    &net_operations,
};

}  // namespace

const Mount_Operations* find_mount_kind(std::string_view name) {
    for (const Mount_Operations* kind : KINDS)
        if (kind->name && name == kind->name()) return kind;
    return nullptr;
}

}  // namespace kio
