#include "fbxsdk/fileio/fbx/fbxthumbnailio.h"

#include <cstring>

#include "fbxsdk/scene/fbxthumbnail.h"

namespace fbxsdk {

namespace {

void WriteInt(FbxIOBinaryWriter& w, const char* field, int value) {
    w.BeginRecord(field);
    w.ValueI(value);
    w.EndRecord(false);
}

}  // namespace

bool FbxReadThumbnailImage(FbxIO& io, FbxThumbnail& thumbnail) {
    if (!io.FieldReadBegin("ImageData")) return false;
    unsigned char* image = thumbnail.GetThumbnailImage();
    const int size = image ? thumbnail.GetSizeInBytes() : 0;
    if (size > 0) {
        std::memset(image, 0, (size_t)size);
        FbxIOFieldInstance* inst = io.FieldGetCurrentInstance();
        const int values = inst ? inst->GetValueCount() : 0;
        const char type = values > 0 ? inst->GetValueType(0) : 0;
        if (io.IsBinary() && (type == 'c' || type == 'b' || type == 'C' || type == 'B')) {
            // Bytes as the writers of FBX 7 store them.
            const FbxIOArray<uint8_t> bytes = io.FieldReadArrayBytes();
            if (bytes.data) std::memcpy(image, bytes.data, (size_t)(bytes.count < size ? bytes.count : size));
        } else if (type == 'a' || (io.IsBinary() && type == 'i')) {
            const FbxIOArray<int32_t> ints = io.FieldReadArrayI();
            for (int k = 0; ints.data && k < ints.count && k < size; k++)
                image[k] = (unsigned char)(ints.data[k] & 0xFF);
        } else if (io.IsBinary() && type == 'l') {
            const FbxIOArray<int64_t> longs = io.FieldReadArrayLL();
            for (int k = 0; longs.data && k < longs.count && k < size; k++)
                image[k] = (unsigned char)(longs.data[k] & 0xFF);
        } else {
            for (int k = 0; k < values && k < size; k++) image[k] = (unsigned char)(io.FieldReadI() & 0xFF);
        }
    }
    io.FieldReadEnd();
    return true;
}

FbxThumbnail* FbxReadThumbnailRecord(FbxIO& io, FbxScene& scene, const std::function<void(FbxObject&)>& properties) {
    if (!io.FieldReadBegin("Thumbnail")) return nullptr;
    FbxThumbnail* thumbnail = FbxThumbnail::Create(&scene, "");
    if (!io.FieldReadBlockBegin()) {
        io.FieldReadEnd();
        thumbnail->Destroy();
        return nullptr;
    }
    io.FieldReadI("Version", 100);
    // The format first: it decides the byte size the size code allocates.
    thumbnail->SetDataFormat((FbxThumbnail::EDataFormat)io.FieldReadI("Format", 0));
    const int size = io.FieldReadI("Size", 0);
    thumbnail->SetSize((FbxThumbnail::EImageSize)size);
    const bool usable = io.FieldReadI("ImageEncoding", 0) == 0 && thumbnail->GetSize() != FbxThumbnail::eNotSet &&
                        thumbnail->GetSize() == size;
    if (usable) FbxReadThumbnailImage(io, *thumbnail);
    if (properties) properties(*thumbnail);
    io.FieldReadBlockEnd();
    io.FieldReadEnd();
    if (usable) return thumbnail;
    thumbnail->Destroy();
    return nullptr;
}

bool FbxReadThumbnailObjectContent(FbxIO& io, FbxThumbnail& thumbnail) {
    thumbnail.SetDataFormat((FbxThumbnail::EDataFormat)io.FieldReadI("Format", 0));
    thumbnail.SetSize((FbxThumbnail::EImageSize)io.FieldReadI("Size", 0));
    if (thumbnail.GetSize() == FbxThumbnail::eNotSet) return false;
    FbxReadThumbnailImage(io, thumbnail);
    return true;
}

bool FbxThumbnailRepeatsReference(const FbxThumbnail& thumbnail) {
    const auto* other = FbxCast<FbxThumbnail>(thumbnail.GetReferenceTo());
    if (!other || other == &thumbnail || other->GetDataFormat() != thumbnail.GetDataFormat() ||
        other->GetSize() != thumbnail.GetSize())
        return false;
    const unsigned char* mine = thumbnail.GetThumbnailImage();
    const unsigned char* theirs = other->GetThumbnailImage();
    const int bytes = mine ? thumbnail.GetSizeInBytes() : 0;
    if (bytes <= 0) return !theirs || other->GetSizeInBytes() <= 0;
    return theirs && other->GetSizeInBytes() >= bytes && std::memcmp(mine, theirs, (size_t)bytes) == 0;
}

void FbxWriteThumbnailFields(FbxIOBinaryWriter& w, const FbxThumbnail& thumbnail, bool byte_array,
                             const std::function<void(const unsigned char*, int)>& image_data) {
    WriteInt(w, "Format", thumbnail.GetDataFormat());
    WriteInt(w, "Size", thumbnail.GetSize());
    WriteInt(w, "ImageEncoding", 0);
    const unsigned char* image = thumbnail.GetThumbnailImage();
    const int bytes = image ? thumbnail.GetSizeInBytes() : 0;
    if (bytes <= 0) return;
    if (image_data) return image_data(image, bytes);
    w.BeginRecord("ImageData");
    if (byte_array)
        w.ValueArray('c', image, bytes, 1);
    else
        for (int k = 0; k < bytes; k++) w.ValueI(image[k]);
    w.EndRecord(false);
}

void FbxWriteThumbnailRecord(FbxIOBinaryWriter& w, const FbxThumbnail* thumbnail, bool byte_array,
                             const std::function<void()>& properties) {
    if (!thumbnail || thumbnail->GetSize() == FbxThumbnail::eNotSet) return;
    w.BeginRecord("Thumbnail");
    WriteInt(w, "Version", 100);
    FbxWriteThumbnailFields(w, *thumbnail, byte_array);
    if (properties) properties();
    w.EndRecord(true);
}

}  // namespace fbxsdk
