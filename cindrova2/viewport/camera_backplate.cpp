#include "cindrova2/viewport/camera_backplate.h"

#include <string>

#include "cindrova2/app/app.h"
#include "cindrova2/frame.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"

namespace cindrova2 {

void load_camera_node_backplate(nodes::Node_Camera* camera, std::string_view path) {
    if (!camera) return;
    camera->backplate_filename = std::string(path);
    set_last_directory(Last_Directory_Type::Backplate, path);
    camera->backplate_first_frame = 0;
    camera->use_back_plate = true;
    if (Loop_State* loop = app().run.loop.get(); loop && loop->simulator)
        loop->simulator->sim_ctx.backplate.last_filepath.clear();
}

}  // namespace cindrova2
