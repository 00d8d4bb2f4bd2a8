// Files made by users' tools that once lost parts, or passed values no
// drawing can use, without a word: through the bridge every loss or mend is
// a warning, and no record holds a value that is not a finite number.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>

#include "fbxbridge/tests/bridge_test_helpers.h"

namespace {

using bridge_test::Fixture;
using bridge_test::Imported;
using bridge_test::ReadBytes;

bool finite(const kam::FBX_Transform& t) {
    for (const kam::FBX_Vector* v : {&t.translation, &t.rotation, &t.scale})
        for (float c : v->v)
            if (!std::isfinite(c)) return false;
    return true;
}

template <class T> std::span<const T> each(const kam::Slice<T>& s) { return {s.data, size_t(s.count)}; }

// Every transform of the scene's records that is not finite.
int non_finite_transforms(const kam::FBX_Scene& scene) {
    int bad = 0;
    for (const kam::FBX_Model& model : each(scene.models)) {
        for (const kam::FBX_Mesh& mesh : each(model.meshes)) {
            bad += !finite(mesh.transform);
            for (const kam::FBX_Keyframe_Animation& a : each(mesh.keyframe_animations))
                for (const kam::FBX_Transform& t : each(a.frames)) bad += !finite(t);
        }
        if (!model.skeleton) continue;
        for (const kam::FBX_Bone& bone : each(model.skeleton->bones))
            bad += !finite(bone.global_transform) + !finite(bone.inv_bind_pose);
        for (const kam::FBX_Keyframe_Animation& a : each(model.skeleton->animations))
            for (const kam::FBX_Transform& t : each(a.frames)) bad += !finite(t);
    }
    return bad;
}

bool warned(const fbxbridge::Import_Result& r, const std::string& part) {
    for (const std::string& w : r.warnings)
        if (w.find(part) != std::string::npos) return true;
    return false;
}

std::string all_warnings(const fbxbridge::Import_Result& r) {
    std::string all;
    for (const std::string& w : r.warnings) all += w + "\n";
    return all;
}

TEST(FoundFiles, ConnectionsOfCurvesToALostChannelOrCurveNodeAreWarnedOf) {
    struct Case {
        const char* file;
        const char* warning;
    } cases[] = {
        {"found/h29_curve_to_unknown_channel.fbx",
         "is connected to channel 'Q' of AnimationCurveNode 'T', which it does not have: the connection is left out"},
        {"found/h30_curve_to_missing_curvenode.fbx",
         "is connected to object 123456789, which the file does not hold: the connection is left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Imported in(ReadBytes(Fixture(c.file)));
        ASSERT_NE(in.r.scene, nullptr) << in.r.error;
        EXPECT_TRUE(warned(in.r, c.warning)) << all_warnings(in.r);
    }
}

TEST(FoundFiles, KeysThatAreNoFiniteNumberAreWarnedOfAndKeptOutOfTheRecords) {
    Imported in(ReadBytes(Fixture("found/h23_curve_values_nan.fbx")));
    ASSERT_NE(in.r.scene, nullptr) << in.r.error;
    EXPECT_EQ(non_finite_transforms(*in.r.scene), 0);
    EXPECT_TRUE(warned(in.r, "key values are not finite numbers")) << all_warnings(in.r);
    EXPECT_TRUE(
        warned(in.r, "are not finite numbers (the file's keys are NaN or infinite): the frame before each stands in"))
        << all_warnings(in.r);
}

}  // namespace
namespace {

// An animated bar that assimp wrote from Blender's file: its lists lack
// their null records and its keys lie past its take's time (assimp scaled
// the one and not the other); the import takes the bar and says both.
TEST(FoundFiles, AnAssimpWrittenBarSaysWhyItDoesNotMove) {
    Imported in(ReadBytes(Fixture("found/assimp_animated_bar.fbx")));
    ASSERT_NE(in.r.scene, nullptr) << in.r.error;
    ASSERT_EQ(in.r.scene->models.count, 1u);
    ASSERT_EQ(in.r.scene->models.data[0].meshes.count, 1u);
    EXPECT_TRUE(warned(in.r, "The file's nested record lists end without their null records")) << all_warnings(in.r);
    EXPECT_TRUE(warned(in.r,
                       "the take \"Bar\" plays from 0 s to 1 s, but its keys lie from 41.6666 s to 1000 s: it "
                       "shows no movement"))
        << all_warnings(in.r);
}

}  // namespace
