// The control transform of movable nodes comes from the Import node that drives
// them. Until the Import kind exists nothing can drive a node.
#include "cindrova2/nodes/node_transform.h"

namespace nodes {

Control_Transform get_control_transform(const Movable_Fields&) { return {}; }

}  // namespace nodes
