#pragma once
// The built-in default project: the scene a new project starts with, made
// from the application's node kinds. The file in the tree
// (data/default_project.cindr) is what default_project_file_bytes writes.
#include "cindrova2/project/project.h"

namespace cindrova2 {

// The version the default project records: older than the conversions of
// loading, which therefore run on every new project made from it.
constexpr std::string_view DEFAULT_PROJECT_VERSION = "1.0.3";

// The default scene as a project (not current) over the registry's kinds;
// null when a kind or pin it needs is missing (the message says which).
Project* build_default_project(graph::Registry* registry, std::string* message);
// The file image of the default project; the same bytes on every call.
// Empty when the scene could not be built.
serialize::Bytes default_project_file_bytes(graph::Registry* registry, std::string* message);

}  // namespace cindrova2
