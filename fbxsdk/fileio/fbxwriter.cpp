#include "fbxsdk/fileio/fbxwriter.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "fbxsdk/core/fbxplugin.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderhelpers.h"
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

bool FbxWriter::RefusesPassword(bool encrypted, const char* encrypted_format) {
    if (encrypted || !settings_ || !settings_->GetBoolProp("Export|AdvOptGrp|Fbx|Password_Enable", false) ||
        settings_->GetStringProp("Export|AdvOptGrp|Fbx|Password", "").empty())
        return false;
    status_->SetCode(FbxStatus::ePasswordError, "This format cannot protect a file with a password: export as \"%s\"",
                     encrypted_format);
    return true;
}

std::string FbxWriter::StageOutput(const std::string& path) {
    for (const auto& [temporary, final_path] : staged_)
        if (final_path == path) return temporary;
    std::string temporary = path + ".part";
    staged_.emplace_back(temporary, path);
    return temporary;
}

bool FbxWriter::CommitOutputs() {
    bool ok = true;
    for (const auto& [temporary, final_path] : staged_) {
        struct stat info {};
        if (stat(temporary.c_str(), &info) != 0) continue;
        if (std::rename(temporary.c_str(), final_path.c_str()) != 0) {
            std::remove(temporary.c_str());
            if (ok) status_->SetCode(FbxStatus::eFailure, "Unable to create file '%s'", final_path.c_str());
            ok = false;
        }
    }
    staged_.clear();
    commit_failed_ = !ok;
    return ok;
}

void FbxWriter::DiscardOutputs() {
    for (const auto& staged : staged_) std::remove(staged.first.c_str());
    staged_.clear();
}

FbxNode* FbxWriter::FindRootNode(FbxScene& scene) const {
    FbxNode* node = scene.GetRootNode();
    while (node && node->GetChildCount() == 1) {
        FbxNode* child = node->GetChild(0);
        if (child->GetChildCount() == 1) return child;
        node = child;
    }
    return nullptr;
}

FbxNode* FbxWriter::FindSingleChainRootNode(FbxScene& scene) const {
    FbxNode* root = scene.GetRootNode();
    if (!root || root->GetChildCount() != 1) return nullptr;
    FbxNode* node = root->GetChild(0);
    while (!node->GetObjectFlags(FbxObject::eSelected)) {
        if (node->GetChildCount() != 1) return nullptr;
        node = node->GetChild(0);
    }
    return node;
}

std::vector<std::string> FbxWriter::CheckSpaceInNodeNameRecursive(FbxNode* node) const {
    std::vector<std::string> names;
    for (FbxNode* n : FbxNodesInTreeOrder(node, true))
        if (std::strpbrk(n->GetName(), " \t\r\n")) names.emplace_back(n->GetName());
    return names;
}

bool FbxWriter::IsBuiltInWriter() const {
    const FbxIOPluginRegistry* registry = manager_.GetIOPluginRegistry();
    return registry && registry->WriterIsBuiltIn(id_);
}

void FbxWriter::WritePluginSettings(FbxIO& io, bool write_ids) {
    for (int i = 0; i < manager_.GetPlugInCount(); i++) {
        FbxPlugIn* plugin = manager_.GetPlugIn(i);
        const FbxPlugIn::Definition& d = plugin->GetDefinition();
        FbxObject* parameters = FbxObject::Create(&manager_, (std::string(d.name.Buffer()) + " Parameters").c_str());
        if (!parameters) continue;
        plugin->WriteParameters(*parameters);
        if (io.FieldWriteBegin("PluginParameters")) {
            if (write_ids) io.FieldWriteLL((int64_t)(intptr_t)parameters);
            io.FieldWriteC(d.name.Buffer());
            io.FieldWriteC(d.version.Buffer());
            io.FieldWriteBlockBegin();
            WritePluginParameters(*parameters);
            io.FieldWriteBlockEnd();
            io.FieldWriteEnd();
        }
        parameters->Destroy();
    }
}

void FbxWriter::NotifyPluginsBeforeWrite(FbxScene& scene) {
    for (int i = 0; i < manager_.GetPlugInCount(); i++) manager_.GetPlugIn(i)->WriteBegin(scene);
}

void FbxWriter::NotifyPluginsAfterWrite(FbxScene& scene) {
    for (int i = 0; i < manager_.GetPlugInCount(); i++) manager_.GetPlugIn(i)->WriteEnd(scene);
}

}  // namespace fbxsdk
