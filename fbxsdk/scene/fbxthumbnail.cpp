#include "fbxsdk/scene/fbxthumbnail.h"

#include <algorithm>
#include <cstring>

#include "fbxsdk/scene/fbxscene_internal.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxThumbnail)

void FbxThumbnail::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    CustomHeight = FbxDeclareProperty(this, "Integer", "CustomHeight", 100, force);
    CustomWidth = FbxDeclareProperty(this, "Integer", "CustomWidth", 100, force);
}

void FbxThumbnail::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    format_ = eRGB_24;
    size_ = eNotSet;
    custom_height_ = custom_width_ = 0;
    image_.clear();
}

void FbxThumbnail::Destruct(bool recursive) {
    std::vector<unsigned char>().swap(image_);
    size_ = eNotSet;
    FbxObject::Destruct(recursive);
}

FbxObject& FbxThumbnail::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxObject::Copy(object);
    const auto& source = static_cast<const FbxThumbnail&>(object);
    SetDataFormat(source.format_);
    SetSize(source.size_);
    // The source's pixels, as many as both buffers hold.
    const size_t n = std::min(image_.size(), source.image_.size());
    if (n) std::memcpy(image_.data(), source.image_.data(), n);
    return *this;
}

void FbxThumbnail::SetDataFormat(EDataFormat format) {
    if (format == eRGB_24 || format == eRGBA_32) format_ = format;
}

void FbxThumbnail::SetSize(EImageSize size) {
    std::vector<unsigned char>().swap(image_);
    size_ = eNotSet;
    if (size != e64x64 && size != e128x128 && size != eCustomSize) return;
    size_ = size;
    if (size == eCustomSize) {
        custom_height_ = std::max(0, CustomHeight.Get());
        custom_width_ = std::max(0, CustomWidth.Get());
    }
    const int bytes = GetSizeInBytes();
    if (bytes > 0) image_.resize((size_t)bytes);
}

int FbxThumbnail::GetSizeInBytes() const {
    const int channels = format_ == eRGBA_32 ? 4 : 3;
    switch (size_) {
    case e64x64: return 64 * 64 * channels;
    case e128x128: return 128 * 128 * channels;
    case eCustomSize: {
        const long long bytes = (long long)custom_width_ * custom_height_ * channels;
        return bytes > 0x7FFFFFFF ? 0 : (int)bytes;
    }
    default: return 0;
    }
}

bool FbxThumbnail::SetThumbnailImage(const unsigned char* image) {
    if (size_ == eNotSet) return false;
    const size_t n = std::min(image_.size(), (size_t)std::max(0, GetSizeInBytes()));
    if (image && n) std::memcpy(image_.data(), image, n);
    return true;
}

}  // namespace fbxsdk
