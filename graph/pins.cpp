#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "graph/graph.h"
#include "graph/internal.h"

namespace graph {

namespace {

// Removes one link between a and b: each is replaced in the other's links by
// that array's last element.
void remove_link(Pin* a, Pin* b) {
    auto drop = [](std::vector<Pin*>& links, Pin* p) {
        auto at = std::find(links.begin(), links.end(), p);
        if (at == links.end()) return;
        *at = links.back();
        links.pop_back();
    };
    drop(a->raw_links, b);
    drop(b->raw_links, a);
}

std::string_view copy_text(std::string_view text) {
    if (text.empty()) return {};
    char* at = static_cast<char*>(base::context_allocator()->allocate(text.size(), 1));
    std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
}

void free_text(std::string_view text) {
    if (!text.empty()) base::context_allocator()->deallocate(const_cast<char*>(text.data()), text.size(), 1);
}

// Walks through passthrough pins keep the pins on their current path, so
// that a boundary that leads back to itself ends the walk instead of looping.
struct Path {
    std::vector<const Pin*> pins;
    bool enter(const Pin* p) {
        if (std::find(pins.begin(), pins.end(), p) != pins.end()) return false;
        pins.push_back(p);
        return true;
    }
    void leave() { pins.pop_back(); }
};

Pin* resolve(Pin* pin, bool fall_back, Path* path) {
    if (!pin->passthrough) return pin;
    if (path->enter(pin)) {
        for (Pin* l : pin->passthrough->raw_links) {
            Pin* r = resolve(l, false, path);
            if (r) {
                path->leave();
                return r;
            }
        }
        path->leave();
    }
    return fall_back ? pin : nullptr;
}

void flatten(std::vector<Pin*>* result, Pin* pin, Path* path) {
    if (!pin->passthrough) {
        result->push_back(pin);
        return;
    }
    if (!path->enter(pin)) return;
    for (Pin* l : pin->passthrough->raw_links) flatten(result, l, path);
    path->leave();
}

bool singleton(Pin* pin, Path* path) {
    if (!pin->passthrough) return pin->info && pin->info->singleton;
    if (!path->enter(pin)) return false;
    bool any = false;
    for (Pin* l : pin->passthrough->raw_links)
        if (singleton(l, path)) {
            any = true;
            break;
        }
    path->leave();
    return any;
}

bool allows(std::span<const Type_Id> types, Type_Id type) {
    return types.empty() || std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

Pin_Info_Base* new_pin_info(Registry* registry, std::string_view label, std::string_view description,
                            std::span<const Type_Id> compatible_types, bool singleton) {
    Type_Id type = registry && registry->pin_info_type ? registry->pin_info_type : base::type_of<Pin_Info>();
    Pin_Info_Base* info = static_cast<Pin_Info_Base*>(detail::allocate_value(type));
    info->unique = true;
    info->label = copy_text(label);
    info->description = copy_text(description);
    if (!compatible_types.empty()) {
        Type_Id* types = static_cast<Type_Id*>(
            base::context_allocator()->allocate(sizeof(Type_Id) * compatible_types.size(), alignof(Type_Id)));
        std::copy(compatible_types.begin(), compatible_types.end(), types);
        info->compatible_types = {types, compatible_types.size()};
    }
    info->singleton = singleton;
    info->transient = false;
    return info;
}

bool set_pin_label(Pin* pin, std::string_view label) {
    if (!pin || !pin->info || !pin->info->unique) return false;
    std::string_view old = pin->info->label;
    pin->info->label = copy_text(label);
    free_text(old);
    return true;
}

static void free_pin_info(Pin* pin) {
    Pin_Info_Base* info = pin->info;
    if (!info || !info->unique) return;
    free_text(info->label);
    free_text(info->description);
    if (!info->compatible_types.empty())
        base::context_allocator()->deallocate(const_cast<Type_Id*>(info->compatible_types.data()),
                                              sizeof(Type_Id) * info->compatible_types.size(), alignof(Type_Id));
    Registry* registry = pin->parent && pin->parent->info ? pin->parent->info->registry : nullptr;
    Type_Id type = registry && registry->pin_info_type ? registry->pin_info_type : base::type_of<Pin_Info>();
    detail::release_value(type, info);
    pin->info = nullptr;
}

void delete_pin(Any_Pin_Ptr any) {
    Pin* pin = any.pin;
    if (!pin) return;
    while (!pin->raw_links.empty()) remove_link(pin, pin->raw_links.back());
    free_pin_info(pin);
    if (any.tag == 1)
        detail::release(as_input(pin));
    else
        detail::release(as_output(pin));
}

void remove_pin(Node* node, Pin* pin) {
    for (auto at = node->inputs.begin(); at != node->inputs.end(); ++at)
        if (&(*at)->base == pin) {
            Input_Pin* p = *at;
            node->inputs.erase(at);
            delete_pin(p);
            return;
        }
    for (auto at = node->outputs.begin(); at != node->outputs.end(); ++at)
        if (&(*at)->base == pin) {
            Output_Pin* p = *at;
            node->outputs.erase(at);
            delete_pin(p);
            return;
        }
    log_error("pin does not belong to node \"%s\"", node->label.c_str());
}

void unlink_pin(Any_Pin_Ptr any) {
    Pin* pin = any.pin;
    if (!pin) return;
    while (!pin->raw_links.empty()) remove_link(pin, pin->raw_links.back());
}

void link_pin(Output_Pin* output, Input_Pin* input) {
    if (!output || !input) return;
    Pin* o = &output->base;
    Pin* i = &input->base;
    if (is_singleton_pin(o)) unlink_pin(output);
    if (is_singleton_pin(i)) unlink_pin(input);
    Pin* p = resolve_pin_passthrough(o, true);
    Pin* r = resolve_pin_passthrough(i, true);
    for (Pin* l : r->raw_links)
        if (resolve_pin_passthrough(l, true) == p) {
            remove_link(l, r);
            break;
        }
    o->raw_links.push_back(i);
    i->raw_links.push_back(o);
}

Pin* resolve_pin_passthrough(Pin* pin, bool fall_back_to_self) {
    if (!pin) return nullptr;
    Path path;
    return resolve(pin, fall_back_to_self, &path);
}

void flatten_passthrough_pins(std::vector<Pin*>* result, Pin* pin) {
    if (!pin) return;
    Path path;
    flatten(result, pin, &path);
}

std::vector<Pin*> flatten_pin_links(std::span<Pin* const> links) {
    std::vector<Pin*> out;
    for (Pin* p : links) flatten_passthrough_pins(&out, p);
    return out;
}

bool is_singleton_pin(Pin* pin) {
    if (!pin) return false;
    Path path;
    return singleton(pin, &path);
}

std::vector<Type_Id> get_pins_compatible_types(Registry* registry, Any_Pin_Ptr given) {
    std::vector<Type_Id> out;
    if (!given.pin || !given.pin->parent) return out;
    bool given_is_output = given.tag == 2;
    Node_Info_Base* given_kind = given.pin->parent->info;
    for (Type_Id type : registry->kinds_in_order) {
        Node_Info_Base* kind = registry->node_traits[type].info;
        auto getter = given_is_output ? registry->get_input_pin_info_bases : registry->get_output_pin_info_bases;
        if (!getter) continue;
        for (Pin_Info_Base* candidate : getter(kind)) {
            Pin_Info_Base* out_desc = given_is_output ? given.pin->info : candidate;
            Pin_Info_Base* in_desc = given_is_output ? candidate : given.pin->info;
            Node_Info_Base* out_kind = given_is_output ? given_kind : kind;
            Node_Info_Base* in_kind = given_is_output ? kind : given_kind;
            if (!allows(in_desc->compatible_types, out_kind->type)) continue;
            if (!allows(out_desc->compatible_types, in_kind->type)) continue;
            if (registry->check_pin_compatibility) {
                // Temporary pins and nodes carry only their description and kind.
                Node out_node, in_node;
                out_node.info = out_kind;
                in_node.info = in_kind;
                Output_Pin out_pin;
                Input_Pin in_pin;
                out_pin.base.info = out_desc;
                out_pin.base.parent = &out_node;
                in_pin.base.info = in_desc;
                in_pin.base.parent = &in_node;
                if (!registry->check_pin_compatibility(&out_pin, &in_pin).can_link) continue;
            }
            out.push_back(type);
            break;
        }
    }
    std::stable_sort(out.begin(), out.end(), [&](Type_Id a, Type_Id b) {
        return registry->node_traits[a].info->label < registry->node_traits[b].info->label;
    });
    return out;
}

}  // namespace graph
