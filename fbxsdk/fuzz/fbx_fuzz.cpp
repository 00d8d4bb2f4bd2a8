// libFuzzer target of the FBX block parser and field layer: any bytes are
// opened as an FBX file (binary or ASCII), every level parsed, every value
// read with every typed read, and the tree written back in both forms. A
// refusal is a status; nothing may crash, leak or read out of bounds.
#include <cstddef>
#include <cstdint>

#include "fbxsdk/fileio/fbxio.h"

using namespace fbxsdk;

namespace {
void ReadValues(FbxIOBlock& block, int depth) {
    if (depth > 64) return;
    for (int r = 0; r < block.GetRecordCount(); r++) {
        FbxIOFieldInstance* inst = block.GetRecord(r, nullptr);
        const bool swap = block.GetSwap();
        for (int i = 0; i < inst->GetValueCount() + 1; i++) {
            (void)inst->GetValueType(i);
            (void)inst->GetChar(i, swap);
            (void)inst->GetShort(i, swap);
            (void)inst->GetUInt(i, swap);
            (void)inst->GetULong(i, swap);
            (void)inst->GetFloat(i, swap);
            (void)inst->GetDouble(i, swap);
            (void)inst->GetString(i, swap);
            int size = 0;
            bool complete = false;
            (void)inst->GetBlob(i, swap, size, complete);
            (void)inst->GetBoolArray(i, swap, &block);
            (void)inst->GetIntArray(i, swap, &block);
            (void)inst->GetDoubleArray(i, swap, &block);
            (void)inst->GetLongArray(i, swap, &block);
            (void)inst->GetFloatArray(i, swap, &block);
        }
        if (inst->GetSubBlockPosition() != 0) {
            FbxIOBlock* child = block.OpenChild(inst->GetSubBlockPosition(), inst->GetRecordEnd());
            if (child->Parse()) ReadValues(*child, depth + 1);
            block.CloseChild();
        }
    }
}

void WriteBack(const FbxIOTree& tree) {
    for (bool binary : {true, false}) {
        FbxGrowingMemoryFile file;
        file.Open(FbxMalloc(1), 0);
        FbxFileLayer layer;
        layer.AttachFile(&file);
        if (binary) FbxWriteBinaryTree(layer, tree);
        else FbxWriteAsciiTree(layer, tree);
        void* data = nullptr;
        size_t size = 0;
        file.GetMemoryFileInfo(&data, size);
        file.Close();
        FbxFree(data);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FbxIO io;
    FbxStatus status;
    if (io.ProjectOpenMemory(data, size, &status)) {
        ReadValues(*io.GetTopBlock(), 0);
        FbxIOTree tree;
        if (FbxReadTree(io, tree, &status)) WriteBack(tree);
    }
    // The raw bytes as one binary level with either header width.
    for (int width : {FbxIOBlock::eHeader32, FbxIOBlock::eHeader64}) {
        FbxMemoryFile file(data ? data : (const uint8_t*)"", size);
        FbxFileLayer layer;
        layer.AttachFile(&file);
        FbxIOBlock block(&layer, 0, true, false, width);
        if (block.Parse()) ReadValues(block, 0);
        int64_t end = 0;
        block.EnterNamedRecord("Objects", &end);
    }
    return 0;
}
