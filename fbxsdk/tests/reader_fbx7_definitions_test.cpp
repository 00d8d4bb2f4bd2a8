// "Definitions" as the FBX 7 reader takes it: the property templates, held
// as objects of their classes and given to every new object of the class,
// and the object types whose records it reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using Read7 = fbx_file_test::TextRead;

const char* const kHead =
    "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n";

std::string Template(const char* cls, const std::string& records) {
    return std::string("\t\tPropertyTemplate: \"") + cls + "\" {\n\t\t\tProperties70:  {\n" + records +
           "\t\t\t}\n\t\t}\n";
}
std::string Type(const char* name, const std::string& templates = "") {
    return std::string("\tObjectType: \"") + name + "\" {\n\t\tCount: 1\n" + templates + "\t}\n";
}
std::string File(const std::string& definitions, const std::string& objects, const std::string& connections) {
    return kHead + ("Definitions:  {\n\tVersion: 100\n" + definitions + "}\nObjects:  {\n" + objects +
                    "}\nConnections:  {\n" + connections + "}\n");
}

FbxNode* NodeNamed(FbxScene* scene, const char* name) { return scene ? scene->FindNodeByName(name) : nullptr; }

int ObjectsNamedLike(FbxManager* manager, const std::string& end) {
    int n = 0;
    for (int i = 0; i < manager->GetObjectCount(); i++) {
        const std::string name = manager->GetObject(i)->GetName();
        n += name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
    }
    return n;
}

}  // namespace

// A template's values reach every object of its class that does not store
// its own; a property of the template the class lacks is made on the object
// with its flags; the template objects stay out of the manager and the scene.
TEST(ReaderFbx7Definitions, TemplatesGiveTheirValuesToObjectsOfTheirClass) {
    const std::string node_template =
        Template("FbxNode",
                 "\t\t\t\tP: \"Visibility\", \"Visibility\", \"\", \"A\",0\n"
                 "\t\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",1,2,3\n"
                 "\t\t\t\tP: \"Tag\", \"int\", \"Integer\", \"U\",5,0,10\n");
    const std::string camera_template =
        Template("FbxCamera", "\t\t\t\tP: \"FocalLength\", \"Number\", \"\", \"A\",85\n");
    const std::string text = File(Type("Model", node_template) + Type("Material", Template("FbxNoSuchClass", "")) +
                                      Type("NodeAttribute", camera_template),
                                  "\tNodeAttribute: 3, \"NodeAttribute::Lens\", \"Camera\" {\n\t}\n"
                                  "\tModel: 1, \"Model::Plain\", \"Null\" {\n\t\tVersion: 232\n\t}\n"
                                  "\tModel: 2, \"Model::Own\", \"Null\" {\n\t\tVersion: 232\n\t\tProperties70:  {\n"
                                  "\t\t\tP: \"Visibility\", \"Visibility\", \"\", \"A\",1\n"
                                  "\t\t\tP: \"Tag\", \"int\", \"Integer\", \"U\",8,0,10\n\t\t}\n\t}\n",
                                  "\tC: \"OO\",1,0\n\tC: \"OO\",2,0\n\tC: \"OO\",3,1\n");
    Read7 r(text);
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    FbxNode* plain = NodeNamed(r.scene, "Plain");
    FbxNode* own = NodeNamed(r.scene, "Own");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(plain->FindProperty("Visibility").Get<double>(), 0.0);
    EXPECT_EQ(own->FindProperty("Visibility").Get<double>(), 1.0);
    const FbxDouble3 t = plain->LclTranslation.Get();
    EXPECT_EQ(t[0], 1.0);
    EXPECT_EQ(t[2], 3.0);
    const FbxProperty tag = plain->FindProperty("Tag");
    ASSERT_TRUE(tag.IsValid());
    EXPECT_EQ(tag.Get<int>(), 5);
    EXPECT_TRUE(tag.GetFlag(FbxPropertyFlags::eUserDefined));
    EXPECT_EQ(tag.GetMaxLimit(), 10.0);
    EXPECT_EQ(own->FindProperty("Tag").Get<int>(), 8);
    // The root node is no object of a record: no template reaches it.
    EXPECT_FALSE(r.scene->GetRootNode()->FindProperty("Tag").IsValid());
    // A value the class's making sets is the template's too.
    ASSERT_NE(plain->GetCamera(), nullptr);
    EXPECT_EQ(plain->GetCamera()->FindProperty("FocalLength").Get<double>(), 85.0);
    EXPECT_EQ(ObjectsNamedLike(r.m.m, "_TemplateObject"), 0);
}

// The kinds are read in the order of "Definitions" (attributes and models
// first); a kind it does not list is read after them, and a kind no reader
// knows becomes an object of a class made for its type and sub-type, with
// its properties and the template written for that class; a field of such
// a kind that is no record fails nothing.
TEST(ReaderFbx7Definitions, RecordsAreReadByTheListedKindsAndNoneIsPassedOver) {
    const std::string text =
        File(Type("Deformer") +
                 Type("Widget", Template("Widget_Gizmo", "\t\t\t\tP: \"Size\", \"double\", \"Number\", \"\",2.5\n")) +
                 Type("Geometry") + Type("Model"),
             "\tGeometry: 4, \"Geometry::Mesh\", \"Mesh\" {\n\t\tGeometryVersion: 124\n\t}\n"
             "\tGadget: 6, \"Gadget::G\", \"\" {\n\t}\n"
             "\tStray: 3\n"
             "\tWidget: 5, \"Widget::W\", \"Gizmo\" {\n\t\tProperties70:  {\n"
             "\t\t\tP: \"Colour\", \"KString\", \"\", \"\", \"teal\"\n\t\t}\n\t}\n"
             "\tModel: 1, \"Model::Thing\", \"Null\" {\n\t\tVersion: 232\n\t}\n",
             "\tC: \"OO\",1,0\n\tC: \"OO\",4,1\n\tC: \"OO\",5,1\n");
    Read7 r(text);
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    std::vector<std::string> order;
    for (int i = 0; i < r.scene->GetSrcObjectCount(); i++) {
        const FbxObject* o = r.scene->GetSrcObject(i);
        const std::string name = o->GetName();
        if (name == "Thing" || name == "Mesh" || name == "W" || name == "G")
            order.push_back(name + ":" + o->GetClassId().GetName());
    }
    const std::vector<std::string> expected = {"Thing:FbxNode", "W:Widget_Gizmo", "Mesh:FbxMesh", "G:Gadget_"};
    EXPECT_EQ(order, expected);

    FbxNode* thing = NodeNamed(r.scene, "Thing");
    ASSERT_NE(thing, nullptr);
    FbxObject* widget = nullptr;
    for (int i = 0; i < thing->GetSrcObjectCount(); i++)
        if (std::string(thing->GetSrcObject(i)->GetName()) == "W") widget = thing->GetSrcObject(i);
    ASSERT_NE(widget, nullptr);  // registered under its id: its connection was made
    EXPECT_EQ(widget->FindProperty("Colour").Get<FbxString>(), FbxString("teal"));
    EXPECT_EQ(widget->FindProperty("Size").Get<double>(), 2.5);
}

// Records of known kinds with sub-types no class claims are kept with their
// properties: a constraint as a constraint of a class made for it, a
// collection as a collection, an exclusive collection as an object of a
// class made for it.
TEST(ReaderFbx7Definitions, UnclaimedSubTypesOfKnownKindsAreKept) {
    const struct {
        const char* kind;
        const char* sub;
        const char* cls;
        const FbxClassId* base;
    } cases[] = {
        {"Constraint", "Weird", "Constraint_Weird", &FbxConstraint::ClassId},
        {"Collection", "Bag", "FbxCollection", &FbxCollection::ClassId},
        {"CollectionExclusive", "Other", "CollectionExclusive_Other", &FbxObject::ClassId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string record = std::string("\t") + c.kind + ": 7, \"" + c.kind + "::Kept\", \"" + c.sub +
                                   "\" {\n\t\tProperties70:  {\n\t\t\tP: \"Note\", \"KString\", \"\", \"U\", \"here\"\n"
                                   "\t\t}\n\t}\n";
        Read7 r(File(Type(c.kind), record, "\tC: \"OO\",7,0\n"));
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        const FbxObject* kept = nullptr;
        for (int i = 0; i < r.scene->GetSrcObjectCount(); i++)
            if (std::string(r.scene->GetSrcObject(i)->GetName()) == "Kept") kept = r.scene->GetSrcObject(i);
        ASSERT_NE(kept, nullptr);
        EXPECT_STREQ(kept->GetClassId().GetName(), c.cls);
        EXPECT_TRUE(kept->Is(*c.base));
        EXPECT_EQ(kept->FindProperty("Note").Get<FbxString>(), FbxString("here"));
    }
}
