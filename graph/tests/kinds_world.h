#pragma once
// A registry with the modulator and colour kinds and a plain target kind
// whose parameters the modulators drive.
#include <string>
#include <vector>

#include "graph/automation.h"
#include "graph/kinds.h"
#include "graph/modulation.h"
#include "graph/node_colors.h"
#include "graph/node_modulators.h"
#include "graph/parameter.h"

namespace kinds_test {

using namespace graph;

enum class Target_Mode : u8 { First, Second, Third, Fourth };
BASE_REFLECT_DECLARE(Target_Mode);

// A kind with one parameter of each shape a modulator can drive.
struct Node_Target {
    Node node;
    f64 amount;            // 0 .. 10
    f64 plain4[4];         // 0 .. 1
    Color_Rgba tint;
    Color_Rgb color;
    bool flag;
    Target_Mode mode;
    f64 extra;             // listed only while show_extra is set
    f64 hidden;            // listed with the "#hidden" marker
    f64 squared;           // 0 .. 10, exponent 2
    bool show_extra;       // run-time switch, not a parameter
    int update_calls;
};
BASE_REFLECT_DECLARE(Node_Target);

enum Target_Param : i64 { T_AMOUNT, T_PLAIN4, T_TINT, T_COLOR, T_FLAG, T_MODE, T_EXTRA, T_HIDDEN, T_SQUARED };

struct World {
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    template <class T> T* add() {
        T* n = new_node<T>(&registry);
        if (n) add_node_without_selecting(root, &n->node);
        return n;
    }

    Registry registry;
    Modulator_Kind_Infos infos;
    Context* root = nullptr;
    std::vector<Parameter_Info> target_params;
    std::vector<Pin_Info> target_inputs;
    Node_Info target;
    // A kind a test registers itself; kept here so that it outlives the nodes.
    std::vector<Parameter_Info> extra_params;
    std::vector<Pin_Info> extra_outputs;
    Node_Info extra;
    bool registered = false;
};

// Links a modulator's first output to the parameter pin of `id`, making the pin.
void link_to_parameter(Node* modulator, Node* node, i64 id);
// Links a node's first output to input pin `input` of another node.
void link_to_input(Node* from, Node* to, size_t input);

}  // namespace kinds_test
