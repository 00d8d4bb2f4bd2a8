#include "fbxsdk/fileio/dxf/fbxwriterdxf.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/fileio/dxf/fbxdxfcolor.h"
#include "fbxsdk/fileio/fbxexportdeform.h"
#include "fbxsdk/fileio/fbxformatplugin.h"
#include "fbxsdk/fileio/fbxwritescenecopy.h"
#include "fbxsdk/fileio/namecvt/fbxnameconverter.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxmesh.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"
#include "fbxsdk/utils/fbxgeometryconverter.h"
#include "fbxsdk/utils/fbxusernotification.h"

namespace fbxsdk {

namespace {
std::string Format(const char* format, double v) {
    char b[400];
    std::snprintf(b, sizeof b, format, v);
    return b;
}
std::string Int(int v) {
    char b[32];
    std::snprintf(b, sizeof b, "   %d", v);
    return b;
}
// The colour index of a material's diffuse colour times its factor.
int MaterialColour(FbxSurfaceMaterial* m) {
    double c[3] = {0, 0, 0};
    if (m) {
        FbxProperty colour = m->FindProperty("DiffuseColor"), factor = m->FindProperty("DiffuseFactor");
        const double f = factor.IsValid() ? factor.Get<double>() : 1.0;
        if (colour.IsValid()) {
            const FbxDouble3 d = colour.Get<FbxDouble3>();
            for (int i = 0; i < 3; i++) c[i] = d[i] * f;
        }
    }
    return DxfIndexFromColor(c);
}
FbxSurfaceMaterial* LastMaterial(FbxNode* node) {
    const int n = node->GetSrcObjectCount<FbxSurfaceMaterial>();
    return n > 0 ? node->GetSrcObject<FbxSurfaceMaterial>(n - 1) : nullptr;
}
FbxSurfaceMaterial* MaterialAt(FbxNode* node, int i) {
    return i >= 0 && i < node->GetSrcObjectCount<FbxSurfaceMaterial>() ? node->GetSrcObject<FbxSurfaceMaterial>(i)
                                                                       : nullptr;
}
}  // namespace

FbxWriterDxf::~FbxWriterDxf() { FileClose(); }

bool FbxWriterDxf::FileCreate(const char* path) {
    FileClose();
    file_ = path ? std::fopen(StageOutput(path).c_str(), "wb") : nullptr;
    if (!file_) {
        DiscardOutputs();
        status_->SetCode(FbxStatus::eFailure, "File not opened");
        return false;
    }
    failed_ = false;
    return true;
}

bool FbxWriterDxf::FileClose() {
    if (!file_) return false;
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok) {
        status_->SetCode(FbxStatus::eFailure, "out of disk space");
        DiscardOutputs();
        return false;
    }
    return CommitOutputs();
}

bool FbxWriterDxf::Line(const char* text) {
    if (std::fputs(text, file_) < 0 || std::fputc('\n', file_) == EOF) failed_ = true;
    return !failed_;
}

bool FbxWriterDxf::Pair(const char* code, const std::string& value) { return Line(code) && Line(value.c_str()); }

bool FbxWriterDxf::PreprocessScene(FbxScene& scene) {
    FbxSceneNameConverter(&scene).ConvertNames(3);
    return true;
}

bool FbxWriterDxf::Write(FbxDocument* document) {
    FbxScene* source = FbxFormatPluginScene(document, *status_);
    if (!source) return false;
    if (!file_) {
        status_->SetCode(FbxStatus::eFailure, "File not created");
        return false;
    }
    // Meshes are triangulated in a copy of the scene: the caller's scene
    // keeps its own.
    FbxWriteSceneCopy copy(source);
    FbxScene* scene = copy.GetScene();
    if (!scene) {
        status_->SetCode(FbxStatus::eFailure, "Could not copy the scene to write");
        return false;
    }
    PreprocessScene(*scene);
    // Meshes are triangulated whatever the option says (a polyface face
    // holds four corners at most); it is kept for the settings' sake.
    triangulate_ = settings_ ? settings_->GetBoolProp("Export|AdvOptGrp|Dxf|Triangulate", true) : true;
    deformation_ = settings_ ? settings_->GetBoolProp("Export|AdvOptGrp|Dxf|Deformation", true) : true;
    FbxNode* root = scene->GetRootNode();
    const int n = root->GetChildCount(), m = root->GetChildCount(true);
    static const char* header[] = {"999", "FBX AutoCAD (*.DXF) exporter",
                                   "  0", "SECTION",
                                   "  2", "HEADER",
                                   "  9", "$ACADVER",
                                   "  1", "AC1008",
                                   "  9", "$UCSORG",
                                   " 10", "0.0",
                                   " 20", "0.0",
                                   " 30", "0.0",
                                   "  9", "$UCSXDIR",
                                   " 10", "1.0",
                                   " 20", "0.0",
                                   " 30", "0.0",
                                   "  9", "$TILEMODE",
                                   " 70", "   1",
                                   "  9", "$UCSYDIR",
                                   " 10", "0.0",
                                   " 20", "1.0",
                                   " 30", "0.0",
                                   "  0", "ENDSEC",
                                   "  0", "SECTION",
                                   "  2", "TABLES"};
    for (const char* line : header) Line(line);
    if (n > 0) {
        static const char* ltype[] = {"  0", "TABLE",      "  2", "LTYPE", " 70", "   1",       "  0", "LTYPE",
                                      "  2", "CONTINUOUS", " 70", "   64", "  3", "Solid line", " 72", "   65",
                                      " 73", "   0",       " 40", "0.0",   "  0", "ENDTAB"};
        for (const char* line : ltype) Line(line);
        Pair("  0", "TABLE");
        Pair("  2", "LAYER");
        Pair(" 70", Int(m));
        for (int i = 0; i < n; i++) WriteLayer(root->GetChild(i));
        Pair("  0", "ENDTAB");
    }
    Pair("  0", "ENDSEC");
    static const char* sections[] = {"  0",    "SECTION", "  2",     "BLOCKS", "  0",
                                     "ENDSEC", "  0",     "SECTION", "  2",    "ENTITIES"};
    for (const char* line : sections) Line(line);
    for (int i = 0; i < n; i++) WriteEntity(root->GetChild(i));
    Pair("  0", "ENDSEC");
    Pair("  0", "EOF");
    if (std::fflush(file_) != 0) failed_ = true;
    if (failed_) status_->SetCode(FbxStatus::eFailure, "out of disk space");
    return !failed_;
}

void FbxWriterDxf::WriteLayer(FbxNode* node) {
    if (FbxNodeAttribute* attribute = node->GetNodeAttribute()) {
        FbxGeometryConverter converter(&manager_);
        // Meshes, NURBS, NURBS surfaces and patches all become triangle
        // meshes here; other attributes come back as they are.
        FbxNodeAttribute* t = converter.Triangulate(attribute, true);
        if (FbxCast<FbxMesh>(t)) {
            const int c = MaterialColour(LastMaterial(node));
            Pair("  0", "LAYER");
            Pair("  2", node->GetName());
            Pair(" 70", "   0");
            Pair(" 62", Int(node->GetVisibility() ? c : -c));
            Pair("  6", "CONTINUOUS");
        }
    }
    for (int i = 0; i < node->GetChildCount(); i++) WriteLayer(node->GetChild(i));
}

void FbxWriterDxf::WriteEntity(FbxNode* node) {
    FbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (attribute && attribute->GetAttributeType() == FbxNodeAttribute::eNurbsSurface) {
        // Not written; the user is told which surfaces were left out.
        if (FbxUserNotification* notes = manager_.GetUserNotification()) {
            constexpr int kUnsupportedNurbs = 9;
            notes->AddEntry(kUnsupportedNurbs, "Unsupported NURBS",
                            "The FBX plug-in does not support NURBS in DXF format. The following NURBS object(s) "
                            "will not be exported: ",
                            2);
            notes->AddDetail(kUnsupportedNurbs, FbxString(node->GetName()));
        }
    }
    if (FbxMesh* mesh = FbxCast<FbxMesh>(node->GetNodeAttribute())) {
        const int v = mesh->GetControlPointsCount(), p = mesh->GetPolygonCount();
        FbxLayerElementMaterial* me = mesh->GetElementMaterial();
        const FbxLayerElement::EMappingMode mapping = me ? me->GetMappingMode() : FbxLayerElement::eNone;
        const FbxAMatrix G = node->EvaluateGlobalTransform();
        const bool has_materials = node->GetSrcObjectCount<FbxSurfaceMaterial>() > 0;
        const int c = has_materials ? MaterialColour(LastMaterial(node)) : 0;
        Pair("  0", "POLYLINE");
        Pair("  8", node->GetName());
        if (has_materials) Pair(" 62", Int(c));
        static const char* head[] = {" 66", "   1", " 10", "0.0", " 20", "0.0", " 30", "0.0", " 70", "   64"};
        for (const char* line : head) Line(line);
        Pair(" 71", Int(v));
        Pair(" 72", Int(p));
        std::vector<FbxVector4> points((size_t)v);
        for (int i = 0; i < v; i++) points[(size_t)i] = mesh->GetControlPointAt(i);
        bool deformed = false;
        if (deformation_) {
            if (mesh->GetShapeCount() > 0) {
                ApplyBlendShapes(node, mesh, points);
                deformed = true;
            }
            if (mesh->GetDeformerCount(FbxDeformer::eSkin) > 0) {
                ApplySkin(G, mesh, points);
                deformed = true;
            }
        }
        auto index_at = [&](int i) {
            if (!me || i < 0 || i >= me->GetIndexArray().GetCount()) return -1;
            return me->GetIndexArray().GetAt(i);
        };
        for (int i = 0; i < v; i++) {
            Pair("  0", "VERTEX");
            Pair("  8", node->GetName());
            if (mapping == FbxLayerElement::eByControlPoint)
                if (FbxSurfaceMaterial* m = MaterialAt(node, index_at(i))) Pair(" 62", Int(MaterialColour(m)));
            // Deformed points are already in the node's space of the skin's
            // result; every point goes to world space.
            const FbxVector4 w = G.MultT(points[(size_t)i]);
            Pair(" 10", Format("%lf", w[0]));
            Pair(" 20", Format("%lf", w[1]));
            Pair(" 30", Format("%lf", w[2]));
            Pair(" 70", "   192");
        }
        (void)deformed;
        static const char* codes[] = {" 71", " 72", " 73", " 74"};
        for (int k = 0; k < p; k++) {
            const int size = mesh->GetPolygonSize(k);
            // A polygon of more than four corners goes as a fan of triangles
            // (a polyface face record holds four corners at most).
            for (int fan = 0; fan == 0 || (size > 4 && fan + 2 < size); fan++) {
                Pair("  0", "VERTEX");
                Pair("  8", node->GetName());
                if (mapping == FbxLayerElement::eByPolygon) {
                    if (FbxSurfaceMaterial* m = MaterialAt(node, index_at(k))) Pair(" 62", Int(MaterialColour(m)));
                } else if (c > 0) {
                    Pair(" 62", Int(c));
                }
                static const char* face[] = {" 10", "0.0", " 20", "0.0", " 30", "0.0", " 70", "   128"};
                for (const char* line : face) Line(line);
                std::vector<int> corners;
                if (size <= 4)
                    for (int j = 0; j < size; j++) corners.push_back(mesh->GetPolygonVertex(k, j));
                else
                    corners = {mesh->GetPolygonVertex(k, 0), mesh->GetPolygonVertex(k, fan + 1),
                               mesh->GetPolygonVertex(k, fan + 2)};
                int code = 0;
                for (auto it = corners.rbegin(); it != corners.rend(); ++it)
                    Pair(codes[code++], Int(std::max(0, *it) + 1));
            }
        }
        Pair("  0", "SEQEND");
    }
    for (int i = 0; i < node->GetChildCount(); i++) WriteEntity(node->GetChild(i));
}

void FbxRegisterDxfWriter(FbxIOPluginRegistry& registry) {
    FbxRegisterFormatWriter<FbxWriterDxf>(registry, DxfPluginInfo);
}

}  // namespace fbxsdk
